#pragma once
// The locale variables of the environment set for the length of a scope,
// as a user's session sets them, and put back as they were afterwards.

#include <QByteArray>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class TUserLocaleVariables {
public:
    // Each of LC_ALL, LC_CTYPE and LANG takes the value given; a null one is
    // unset.
    TUserLocaleVariables(const char *lcAll, const char *lcCtype, const char *lang)
    {
        const std::pair<const char *, const char *> wanted[] = {{"LC_ALL", lcAll}, {"LC_CTYPE", lcCtype}, {"LANG", lang}};
        for (const auto &[name, value] : wanted) {
            const char *before = std::getenv(name);
            saved_.push_back({name, before ? std::optional<QByteArray>(before) : std::nullopt});
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    }
    ~TUserLocaleVariables()
    {
        for (const auto &[name, value] : saved_) {
            if (value)
                setenv(name, value->constData(), 1);
            else
                unsetenv(name);
        }
    }
    TUserLocaleVariables(const TUserLocaleVariables &) = delete;
    TUserLocaleVariables &operator=(const TUserLocaleVariables &) = delete;

private:
    std::vector<std::pair<const char *, std::optional<QByteArray>>> saved_;
};
