// The programs' ini files: read, every section and value asked for, and
// written back, which must read again as the same sections and keys.
#include "fuzz_target.h"

#include "shell/readandsaveini.h"

#include <QFile>

// The input becomes a real file because TMyIniFile works from a path. One instance collects each
// section's values, asks for a colour and a flag with defaults to fall back on, and writes the
// file; a second instance on the same path must then report equal sections and equal values in the
// same order. FuzzSeeds builds its sample through the writing calls of the same class.
bool FuzzRead(const QByteArray &input)
{
    const QString path = fuzzing::WriteInput(input, QStringLiteral(".ini"));
    TMyIniFile ini(path);
    fuzzing::Reaching("TMyIniFile::ReadSections");
    const QStringList sections = ini.ReadSections();
    FUZZ_CHECK(sections.size() <= input.size());
    // Runs parallel to sections: values[i] holds what sections[i] gave before the write.
    QList<QStringList> values;
    for (const QString &section : sections) {
        values.append(ini.ReadSectionValues(section));
        ini.ReadColor(section, QStringLiteral("colour"), 0);
        ini.ReadBool(section, QStringLiteral("checked"), false);
    }
    QString error;
    FUZZ_CHECK(ini.UpdateFile(&error));
    TMyIniFile again(path);
    FUZZ_CHECK(again.ReadSections() == sections);
    for (int i = 0; i < sections.size(); ++i)
        FUZZ_CHECK(again.ReadSectionValues(sections[i]) == values[i]);
    return !sections.isEmpty();
}

QList<TFuzzSeed> FuzzSeeds()
{
    const QString path = fuzzing::WorkFolder() + QStringLiteral("/seed.ini");
    // Removed first, so that nothing left from an earlier run can get into the seed.
    QFile::remove(path);
    TMyIniFile ini(path);
    ini.WriteString(QStringLiteral("ButtonGo"), QStringLiteral("text"), QStringLiteral(" a=b]"));
    ini.WriteBool(QStringLiteral("CheckBoxUnicode"), QStringLiteral("checked"), true);
    ini.WriteColor(QStringLiteral("Panel"), QStringLiteral("colour"), 0x00FF8000);
    ini.WriteMultiString(QStringLiteral("ComboWords"), {QStringLiteral("caf\u00e9"), QStringLiteral("x")});
    ini.UpdateFile();
    return {{QStringLiteral("four-sections"), fuzzing::ReadBack(path)}};
}
