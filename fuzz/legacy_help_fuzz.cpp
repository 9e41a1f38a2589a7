// The help text Legacylift's window shows, read from its file when the
// window is made.
#include "fuzz_target.h"

#include "programs/legacylift/convert_chooseLangForm.h"
#include "outside/my_types.h"

#include <QPlainTextEdit>

bool FuzzRead(const QByteArray &input)
{
    SetCurrentTool(kLegacyliftTool);
    const QString path = fuzzing::WriteInput(input, QStringLiteral(".txt"));
    LegacyliftHelpFileSource = [path] { return QStringList{path}; };
    QString shown;
    {
        fuzzing::Reaching("TForm2::FormCreate");
        TForm2 form(nullptr, true);
        if (const auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("Memo1")))
            shown = memo->toPlainText();
    }
    LegacyliftHelpFileSource = nullptr;
    // Every character shown came from the file: one unit a byte at most.
    FUZZ_CHECK(shown.size() <= input.size());
    return !shown.isEmpty();
}

QList<TFuzzSeed> FuzzSeeds()
{
    return {{QStringLiteral("plain"), QByteArray("How to convert old data.\nChoose the folder, then Convert.\n")},
            {QStringLiteral("utf8"), QByteArray("Caf\xC3\xA9 lists are read as they were saved.\r\n")}};
}
