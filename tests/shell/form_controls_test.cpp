/*
 * Gives SetFilter both "name|pattern" lists and Qt's own form, and expects Filter() to return the
 * Qt form.
 */
#include "shell/form_controls.h"

#include <gtest/gtest.h>

TEST(FileNameEdit, FiltersInEitherFormBecomeQtFilters)
{
    // Semicolons between patterns become spaces, and a last name without a pattern is dropped.
    const struct {
        const char *given, *expected;
    } cases[] = {
        {"Text files (*.txt)|*.txt|All files (*.*)|*.*", "Text files (*.txt);;All files (*.*)"},
        {"Web files|*.htm;*.html", "Web files (*.htm *.html)"},
        {"Text files (*.txt);;All files (*)", "Text files (*.txt);;All files (*)"},
        {"", ""},
        {"Odd|*.a|dangling", "Odd (*.a)"},
    };
    TFileNameEdit edit;
    for (const auto &c : cases) {
        edit.SetFilter(QString::fromLatin1(c.given));
        EXPECT_EQ(edit.Filter(), QString::fromLatin1(c.expected)) << c.given;
    }
}
