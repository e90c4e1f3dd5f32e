/*
 * Turns Preeti text from standard input into Unicode on standard output, line by line until the
 * input ends. Both streams are set to UTF-8 before the first read, and any argument is a usage
 * mistake.
 */
#include "text/preeti.h"
#include "commands.h"

#include <QTextStream>

int runPreeti(const QStringList &args)
{
    if (!args.isEmpty()) {
        QTextStream(stderr) << "usage: darta-tool preeti   (Preeti text on standard input, one "
                               "line at a time; Unicode on standard output)\n";
        return 2;
    }
    QTextStream in(stdin);
    QTextStream out(stdout);
    in.setEncoding(QStringConverter::Utf8);
    out.setEncoding(QStringConverter::Utf8);
    QString line;
    while (in.readLineInto(&line)) {
        out << preeti::toUnicode(line) << '\n';
        out.flush(); // a line answered as it comes, for a pipe
    }
    return 0;
}
