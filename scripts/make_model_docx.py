#!/usr/bin/env python3
"""Builds assets/wordfile/model.docx, the Word letter template.

The letter follows the usual layout of a Nepali government office letter:
the office heading centred, the letter number with the fiscal year, the
record's number under its register's label ("{{number_label}}: {{number}}")
on the left and the letter's BS date ("{{date_bs}}") on the right, the
addressee ("{{addressee}}": "श्री <name>," or nothing), the subject line, the body, the document type and remarks, and a
signature block on the right.

Every placeholder is written as one run of its own, so that the generator
finds it as one contiguous text in word/document.xml. The archive is built
with fixed time stamps, so running the script again gives the same bytes.

Font: Devanagari is a complex script for Word, which takes the w:cs font for
it. "Mangal" ships with Windows and Office; the font table names "Nirmala UI"
and "Noto Sans Devanagari" as alternatives, and LibreOffice falls back to an
installed Devanagari font (Noto Sans Devanagari on Linux) when Mangal is
missing.

Usage: scripts/make_model_docx.py [OUTPUT]   (default assets/wordfile/model.docx)
"""

import os
import sys
import zipfile
from xml.sax.saxutils import escape

FONT = "Mangal"
STAMP = (2024, 1, 1, 0, 0, 0)
# A4 with 2.5 cm margins, in twentieths of a point.
PAGE_W, PAGE_H, MARGIN = 11906, 16838, 1418
TEXT_W = PAGE_W - 2 * MARGIN

W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def run(text, bold=False, size=None, underline=False):
    """One run; `size` in points."""
    props = []
    if bold:
        props += ["<w:b/>", "<w:bCs/>"]
    if underline:
        props.append('<w:u w:val="single"/>')
    if size:
        props += [f'<w:sz w:val="{size * 2}"/>', f'<w:szCs w:val="{size * 2}"/>']
    rpr = f"<w:rPr>{''.join(props)}</w:rPr>" if props else ""
    return f'<w:r>{rpr}<w:t xml:space="preserve">{escape(text)}</w:t></w:r>'


def tab():
    return "<w:r><w:tab/></w:r>"


def para(*runs, align=None, before=0, after=120, right_tab=False, indent_left=None):
    props = []
    if right_tab:
        props.append(f'<w:tabs><w:tab w:val="right" w:pos="{TEXT_W}"/></w:tabs>')
    props.append(f'<w:spacing w:before="{before}" w:after="{after}"/>')
    if indent_left is not None:
        props.append(f'<w:ind w:left="{indent_left}"/>')
    if align:
        props.append(f'<w:jc w:val="{align}"/>')
    return f"<w:p><w:pPr>{''.join(props)}</w:pPr>{''.join(runs)}</w:p>"


def rule():
    """An empty paragraph with a bottom border: the line under the heading."""
    return ('<w:p><w:pPr><w:pBdr><w:bottom w:val="double" w:sz="6" w:space="1" '
            'w:color="000000"/></w:pBdr><w:spacing w:before="0" w:after="240"/></w:pPr></w:p>')


def document_xml():
    body = [
        # Office heading, centred.
        para(run("नेपाल सरकार", bold=True, size=14), align="center", after=0),
        para(run("............................................ कार्यालय", bold=True, size=16),
             align="center", after=0),
        para(run("ठेगाना: ....................................", size=11), align="center",
             after=0),
        rule(),
        # Numbers on the left, the date on the right.
        para(run("पत्र संख्या (आ.व.): "), run("{{financial_years}}"), tab(), run("मिति: "),
             run("{{date_bs}}"), right_tab=True, after=60),
        # The number under its register's label ("दर्ता नं." or "चलानी नं.").
        para(run("{{number_label}}"), run(": "), run("{{number}}"), after=360),
        # Addressee: "श्री <name>," or nothing when the record names no one.
        para(run("{{addressee}}", bold=True), after=0),
        para(run("{{receiver_info}}"), after=360),
        # Subject line.
        para(run("विषय: ", bold=True), run("{{subject}}", bold=True, underline=True),
             align="center", after=360),
        # Body.
        para(run("महोदय,"), after=200),
        para(run("उपर्युक्त विषयमा यस कार्यालयको अभिलेख अनुसार तपसिलको व्यहोरा "
                 "जानकारीका लागि अनुरोध गरिन्छ।"),
             align="both", indent_left=0, after=240),
        para(run("तपसिल:", bold=True), after=60),
        para(run("कागजातको प्रकार: "), run("{{document_type}}"), indent_left=720, after=60),
        para(run("कैफियत: "), run("{{remarks}}"), indent_left=720, after=720),
        # Signature block, on the right.
        para(run("...................................."), align="right", after=0),
        para(run("(दस्तखत)"), align="right", after=0),
        para(run("नाम: ............................"), align="right", after=0),
        para(run("पद: ............................"), align="right", after=480),
        para(run("बोधार्थ: ", bold=True), run("...................................."),
             after=0),
    ]
    sect = (f'<w:sectPr><w:pgSz w:w="{PAGE_W}" w:h="{PAGE_H}"/>'
            f'<w:pgMar w:top="{MARGIN}" w:right="{MARGIN}" w:bottom="{MARGIN}" '
            f'w:left="{MARGIN}" w:header="709" w:footer="709" w:gutter="0"/></w:sectPr>')
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<w:document xmlns:w="{W_NS}" xmlns:r="{R_NS}"><w:body>'
            + "".join(body) + sect + "</w:body></w:document>")


def styles_xml():
    fonts = (f'<w:rFonts w:ascii="{FONT}" w:hAnsi="{FONT}" w:eastAsia="{FONT}" '
             f'w:cs="{FONT}"/>')
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<w:styles xmlns:w="{W_NS}">'
            '<w:docDefaults><w:rPrDefault><w:rPr>' + fonts +
            '<w:sz w:val="24"/><w:szCs w:val="24"/>'
            '<w:lang w:val="ne-NP" w:eastAsia="en-US" w:bidi="ne-NP"/>'
            '</w:rPr></w:rPrDefault>'
            '<w:pPrDefault><w:pPr><w:spacing w:after="120" w:line="276" w:lineRule="auto"/>'
            '</w:pPr></w:pPrDefault></w:docDefaults>'
            '<w:style w:type="paragraph" w:default="1" w:styleId="Normal">'
            '<w:name w:val="Normal"/><w:qFormat/></w:style>'
            '</w:styles>')


def font_table_xml():
    def font(name, alt):
        return (f'<w:font w:name="{name}"><w:altName w:val="{alt}"/>'
                '<w:charset w:val="00"/><w:family w:val="roman"/><w:pitch w:val="variable"/>'
                '</w:font>')
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<w:fonts xmlns:w="{W_NS}">'
            + font(FONT, "Nirmala UI") + font("Nirmala UI", "Noto Sans Devanagari")
            + font("Noto Sans Devanagari", FONT) + "</w:fonts>")


def settings_xml():
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<w:settings xmlns:w="{W_NS}"><w:defaultTabStop w:val="720"/>'
            '<w:characterSpacingControl w:val="doNotCompress"/>'
            '<w:compat><w:compatSetting w:name="compatibilityMode" '
            'w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat>'
            '</w:settings>')


CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
    '<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>'
    '<Override PartName="/word/fontTable.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml"/>'
    '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
    '<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>'
    '</Types>')

ROOT_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
    '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>'
    '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>'
    '</Relationships>')

DOCUMENT_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
    '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>'
    '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/fontTable" Target="fontTable.xml"/>'
    '</Relationships>')

CORE = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
    'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
    '<dc:title>पत्र (मोडल)</dc:title><dc:creator>Darta Chalani</dc:creator>'
    '<dcterms:created xsi:type="dcterms:W3CDTF">2024-01-01T00:00:00Z</dcterms:created>'
    '</cp:coreProperties>')

APP = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
    '<Application>Darta Chalani</Application></Properties>')


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "wordfile",
                                                             "model.docx")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    parts = [
        ("[Content_Types].xml", CONTENT_TYPES),
        ("_rels/.rels", ROOT_RELS),
        ("docProps/core.xml", CORE),
        ("docProps/app.xml", APP),
        ("word/_rels/document.xml.rels", DOCUMENT_RELS),
        ("word/document.xml", document_xml()),
        ("word/styles.xml", styles_xml()),
        ("word/settings.xml", settings_xml()),
        ("word/fontTable.xml", font_table_xml()),
    ]
    with zipfile.ZipFile(out, "w") as z:
        for name, text in parts:
            info = zipfile.ZipInfo(name, date_time=STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, text.encode("utf-8"))
    print(out)


if __name__ == "__main__":
    main()
