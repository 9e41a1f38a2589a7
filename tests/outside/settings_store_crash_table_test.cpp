// The settings store ended at each step of its save and run out of disk at
// each step: the durable store every program keeps its settings in, the
// passing store of progress figures, and the copy kept of a damaged store.
// The store opens as its old values or its new ones, never as damaged, and
// a full disk keeps the old file and says which.
#include "outside/tokvault_file.h"

#include "crash_table.h"
#include "testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace store_crash_rows {

using testsupport::TCrashRow;

QString StoreIn(const QString &folder) { return folder + QStringLiteral("/settings.vault"); }

// What the store's code says while a row runs: its messages go to the
// warnings, not to a return value.
QString &Said()
{
    static QString said;
    return said;
}

void Collect(QtMsgType, const QMessageLogContext &, const QString &text) { Said() += text + QLatin1Char('\n'); }

// A value of the store over several blocks of the save's steps, beside
// one the save leaves as it is.
QString Value(const char *which) { return QString::fromLatin1(which).repeated(8000); }

void OldStore(const QString &folder, TStoreWrite how)
{
    TTokvaultFile store(StoreIn(folder), how);
    ASSERT_TRUE(store.setValue(QStringLiteral("kept"), 7));
    ASSERT_TRUE(store.setValue(QStringLiteral("list"), Value("old ")));
}

// Sets the new value; false, with what the store said, when it could not
// be saved.
bool NewValueSaved(const QString &folder, TStoreWrite how, QString &message)
{
    Said().clear();
    const QtMessageHandler kept = qInstallMessageHandler(Collect);
    TTokvaultFile store(StoreIn(folder), how);
    const bool saved = store.setValue(QStringLiteral("list"), Value("new "));
    qInstallMessageHandler(kept);
    message = Said();
    return saved;
}

// The store as a reader opens it: its values, or "damaged".
QByteArray StoreOpenedAs(const QString &folder)
{
    QHash<QString, QVariant> values;
    const QByteArray bytes = testsupport::crash_table::RawRead(QFile::encodeName(StoreIn(folder)));
    if (bytes == testsupport::crash_table::Absent())
        return bytes;
    if (!TTokvaultFile::Deserialise(bytes, values))
        return QByteArrayLiteral("<damaged>");
    QStringList keys = values.keys();
    keys.sort();
    QByteArray opened;
    for (const QString &key : keys)
        opened += key.toUtf8() + '=' + values.value(key).toString().toUtf8() + '\n';
    return opened;
}

}  // namespace store_crash_rows

using namespace store_crash_rows;

TEST(SettingsStoreCrashTable, EveryStoreSaveEndsWithTheOldValuesOrTheNew)
{
    for (const TStoreWrite how : {TStoreWrite::Durable, TStoreWrite::Passing}) {
        testsupport::ExpectSaveSurvivesEndsAndFullDisks(
            {how == TStoreWrite::Durable ? "the durable store over an older one" : "the passing store over an older one",
             [how](const QString &folder) { OldStore(folder, how); },
             [how](const QString &folder, QString &message) { return NewValueSaved(folder, how, message); },
             {"settings.vault"}, StoreOpenedAs, true, false, how == TStoreWrite::Durable});
    }
}

// A damaged store is kept as a copy beside it before a save replaces it:
// the copy, over an older one, is whole or not made, and a copy the disk
// cannot hold is named in the store's message.
TEST(SettingsStoreCrashTable, TheCopyOfADamagedStoreEndsWholeOrNotAtAll)
{
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"the copy of a damaged store, over an older copy",
         [](const QString &folder) {
             QFile damaged(StoreIn(folder));
             ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
             for (int i = 0; i < 3000; ++i)
                 damaged.write("MV6VAULT but nothing a store holds\n");
             damaged.close();
             QFile older(StoreIn(folder) + QStringLiteral(".damaged"));
             ASSERT_TRUE(older.open(QIODevice::WriteOnly));
             older.write("the copy of an earlier damaged store\n");
         },
         [](const QString &folder, QString &message) {
             Said().clear();
             const QtMessageHandler kept = qInstallMessageHandler(Collect);
             TTokvaultFile store(StoreIn(folder));
             const bool damaged = store.lastReadDamaged();
             qInstallMessageHandler(kept);
             message = Said();
             return damaged && message.contains(QStringLiteral("copy kept as"));
         },
         {"settings.vault.damaged"}});
}
