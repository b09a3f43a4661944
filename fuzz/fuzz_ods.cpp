// Arbitrary bytes as an .ods file, or as its content and styles parts (fuzz/sheetfile.h says how
// and what is checked).
#include "fuzz/sheetfile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QList<std::pair<QString, QByteArray>> parts{{QStringLiteral("content.xml"), "<c/>"},
                                                             {QStringLiteral("styles.xml"), "<s/>"},
                                                             {QStringLiteral("mimetype"),
                                                              "application/vnd.oasis.opendocument.spreadsheet"}};
    FuzzSheetFile::run(data, size, SheetFiles::Kind::Ods, parts);
    return 0;
}
