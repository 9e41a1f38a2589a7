#pragma once
// Help topics: every control carries a help context number; this unit maps the
// number to the name of its help topic and builds the web address of the
// topic's page.

#include <QString>

#include <cstdint>
#include <span>

// One row of the help-topic table. Topic names are used exactly as listed,
// case included; some end in "#" and an anchor.
struct THelpTopicRow {
    int32_t context;
    const char *topic;
    // Rows only Legacylift carries; every other program gives the default
    // topic for these numbers.
    bool legacyliftOnly;
};

// The topic of every number that is not in the table.
inline constexpr const char *DefaultHelpTopic = "getting_started";

// The table, sorted by context number, each number once.
std::span<const THelpTopicRow> HelpTopicRows();

// The topic name for a context number in the running program; the
// Legacylift-only rows count when the current tool is Legacylift (tool 10).
// "getting_started" for any number not listed.
QString HelpContextToTopicName(int32_t context);
// The same for a program that does or does not carry the Legacylift-only rows.
QString HelpContextToTopicName(int32_t context, bool withLegacyliftRows);

// The web address of the topic's page: the suite's help base address, the
// topic name (with its "#" anchor, if any) and ".htm".
QString BuildHelpPageURL(int32_t context);
