#pragma once
// A window that shows a long file name or web address in a label keeps its
// width and stays within its screen: the label shortens the text, it does
// not widen the window.

#include "testsupport.h"

#include <QScreen>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace testsupport {

// A folder path of about ALength characters below AUnder, in names of at
// most 200 bytes (a file system's limit is 255).
inline QString LongFolderPath(const QString &AUnder, int ALength = 340)
{
    QString path = AUnder;
    for (int part = 0; path.size() < ALength; ++part)
        path += QLatin1Char('/') + QString(std::min(200, int(ALength - path.size())), QChar(u'a' + part % 26));
    return path;
}

// Shows AWindow, then AShowLong (which puts a long text in one of its
// labels); the window's width stays as it was, and a window that fitted
// its screen still does.
template <class F> void ExpectWidthKeptWhile(QWidget &AWindow, F AShowLong)
{
    AWindow.show();
    Settle();
    const int width = AWindow.width();
    const bool fitted = AWindow.frameGeometry().width() <= AWindow.screen()->availableGeometry().width();
    AShowLong();
    Settle();
    EXPECT_EQ(AWindow.width(), width);
    if (fitted)
        EXPECT_LE(AWindow.frameGeometry().width(), AWindow.screen()->availableGeometry().width());
}

}  // namespace testsupport
