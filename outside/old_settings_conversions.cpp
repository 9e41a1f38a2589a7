/*
 * Reads single fields out of old settings records held as raw bytes, and builds current records
 * from them. An old font travels through OldWinFontOf, which cuts out its bytes, and then
 * New_WinFontFromOldWin_Font, which decodes them.
 */
#include "outside/old_settings_conversions.h"

#include "outside/my_string_functions.h"

#include <QtEndian>

namespace {

int32_t int32At(const QByteArray &bytes, int offset)
{
    // A field not wholly inside the record reads as 0: the marker at 1184 needs at least 1188
    // bytes.
    if (offset < 0 || offset + 4 > bytes.size())
        return 0;
    return qFromLittleEndian<int32_t>(bytes.constData() + offset);
}

constexpr int OldFontOffset = 8;
constexpr int OldFontBytes = 37;

}  // namespace

int32_t MV4_keywords_settings_type::FormMarker() const { return int32At(bytes, 640); }
int32_t MV_keywords_settings_type_old::FormMarker() const { return int32At(bytes, 1184); }

MV_keywords_settings_type32 MV_keywords_settings_type32FromV4(const MV4_keywords_settings_type &)
{
    return MV_keywords_settings_type32();
}

MV_keywords_settings_type32 MV_keywords_settings_type32FromV5OLd(const MV_keywords_settings_type_old &)
{
    return MV_keywords_settings_type32();
}

fixed_character_format_rec32 New_WinFontFromOldWin_Font(const QByteArray &oldFont)
{
    fixed_character_format_rec32 font;
    if (oldFont.size() < 2)
        return font;
    font.charset = uint8_t(oldFont.at(0));
    font.size = uint8_t(oldFont.at(1));
    // The name may fill all 35 bytes with no terminator; otherwise it ends at the first zero, and
    // whatever follows that is dropped.
    QByteArray name = oldFont.mid(2, OldFontBytes - 2);
    const qsizetype end = name.indexOf('\0');
    if (end >= 0)
        name.truncate(end);
    // Decoded as 1252 whatever character set the record names.
    SetWideText(font.name, ConvertedToWideString(name, 1252));
    return font;
}

QByteArray OldWinFontOf(const fixed_lang_details_rec32 &details)
{
    return details.ToBytes().mid(OldFontOffset, OldFontBytes);
}

bool ReadInTextSettings(QIODevice &stream, int32_t, textsett_rec32 &settings)
{
    TBinaryReader r(stream);
    return settings.LoadFrom(r);
}
