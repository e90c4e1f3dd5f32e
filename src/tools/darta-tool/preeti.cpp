#include "text/preeti.h"
#include "commands.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextStream>

int runPreeti(const QStringList &args)
{
    if (!args.isEmpty()) {
        QTextStream(stderr) << "usage: darta-tool preeti   (Preeti text on standard input, one "
                               "line at a time; Unicode on standard output)\n";
        return 2;
    }
    // A line that is not UTF-8 is read as Windows-1252, as old Preeti ("ANSI") files are saved.
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered)) return 1;
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    for (;;) {
        QByteArray line = in.readLine();
        if (line.isEmpty()) break;
        if (line.endsWith('\n')) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        QStringDecoder utf8(QStringConverter::Utf8);
        QString text = utf8.decode(line);
        if (utf8.hasError()) text = preeti::fromWindows1252(line);
        out << preeti::toUnicode(text) << '\n';
        out.flush(); // a line answered as it comes, for a pipe
    }
    return 0;
}
