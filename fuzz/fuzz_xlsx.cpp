// Arbitrary bytes as an .xlsx file, or as its worksheet, shared strings, styles and workbook parts
// (fuzz/sheetfile.h says how and what is checked).
#include "fuzz/sheetfile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QList<std::pair<QString, QByteArray>> parts{
        {QStringLiteral("xl/worksheets/sheet1.xml"), "<worksheet/>"},
        {QStringLiteral("xl/sharedStrings.xml"), "<sst/>"},
        {QStringLiteral("xl/styles.xml"), "<styleSheet/>"},
        {QStringLiteral("xl/workbook.xml"),
         "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<Relationships><Relationship Id=\"1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
         "<Relationship Id=\"3\" Type=\"x/styles\" Target=\"styles.xml\"/></Relationships>"}};
    FuzzSheetFile::run(data, size, SheetFiles::Kind::Xlsx, parts);
    return 0;
}
