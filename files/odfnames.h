// The names of OpenDocument that both the .ods reader and writer use: namespaces and the media type.
#pragma once

#include <QLatin1String>

namespace Odf {
inline constexpr QLatin1String kOffice("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
inline constexpr QLatin1String kTable("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
inline constexpr QLatin1String kStyle("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
inline constexpr QLatin1String kText("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
inline constexpr QLatin1String kFo("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
inline constexpr QLatin1String kNumber("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
inline constexpr QLatin1String kDraw("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
inline constexpr QLatin1String kManifest("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
inline constexpr QLatin1String kOf("urn:oasis:names:tc:opendocument:xmlns:of:1.2");
inline constexpr QLatin1String kMediaType("application/vnd.oasis.opendocument.spreadsheet");
// The code of the rupee in a currency style's country, as the currency of a value.
inline constexpr QLatin1String kRupeeCountry("IN");
inline constexpr QLatin1String kRupeeCode("INR");
} // namespace Odf
