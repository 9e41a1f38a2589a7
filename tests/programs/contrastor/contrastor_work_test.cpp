/*
 * Exercises the word-pair search at three depths: the rule given to one pair, the output line
 * built from pairs, and whole searches over sorted lists. A test fills a TContrastorWork with
 * words, sorts its lists, searches for one word and reads the answer from output_line, which the
 * next search overwrites. The plain scan and the indexed search must give the same line; Finder
 * runs both for each lookup, and the last test compares them on generated lists. RecordingBar
 * takes the place of the status bar and lets a test act in the middle of a search.
 */
#include "programs/contrastor/contrastor_work.h"

#include "core/statusbar_panel_handlingU.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

std::string S(const QString &text) { return text.toStdString(); }

// The words' lines through both searches, which must agree.
class Finder {
public:
    // Frequencies are off and rules on, so an expected line holds the word, a tab and partners
    // such as from[Swap]; tests that need other settings change them through work.
    Finder()
    {
        work.show_frequencies = false;
        work.show_rule = true;
    }
    // Sorting closes each batch, so the lists are ready to search afterwards; a test that adds
    // through work.AddWord directly calls SortWordLists itself.
    void Add(std::initializer_list<std::pair<const char *, int>> words)
    {
        for (const auto &[text, frequency] : words)
            work.AddWord(QString::fromUtf8(text), frequency);
        work.SortWordLists();
    }
    // The word need not be in the lists. Its frequency matters: an entry equal in both text and
    // frequency is passed over as the word itself, while the same text at another frequency is a
    // partner. With cats at 1 in the list, looking up cats at 2 gives cats[Swap].
    QString LineOf(const char *text, int frequency, int minimumLength = 1)
    {
        const TWordRecord word{QString::fromUtf8(text), frequency};
        work.CompareWordWithListsByScan(minimumLength, word);
        // Copied before the second search, which writes its result to the same output_line.
        const QString scanned = work.output_line;
        work.CompareWordWithLists(minimumLength, word);
        EXPECT_EQ(S(work.output_line), S(scanned)) << text;
        return work.output_line;
    }
    TContrastorWork work;
};

// Counts the pairs AddPair is asked to show and can stop the run.
class RecordingBar : public TStatusPanelBar {
public:
    // Five panels make index 4 valid, the one in which the word is shown ("4:cat").
    int PanelCount() const override { return 5; }
    // The text is recorded first, then onShow runs inside the search under way, so a test can
    // raise stop_flag at an exact pair without threads or timers.
    void SetPanelText(int index, const QString &text) override
    {
        shown.append(QString::number(index) + QLatin1Char(':') + text);
        if (onShow)
            onShow();
    }
    QStringList shown;
    std::function<void()> onShow;
};

}  // namespace

TEST(ClassifyPair, GivesEachPairItsRule)
{
    struct Case {
        bool sameLength;
        const char *word1;
        const char *word2;
        bool anagrams;
        // Counts from 1, as firstDifference does: form and from differ at letters 2 and 3, which
        // gives 2.
        int start;
        uint8_t rule;
        int firstDifference;
    };
    // The words listen and silent differ in five positions, so they pair only with anagrams on.
    // For cat and cart the first difference is letter 3, t against r, whichever word comes first.
    const Case cases[] = {
        {true, "form", "from", false, 1, ruleSwap, 2},
        {true, "listen", "silent", true, 1, ruleAnagram, 1},
        {true, "listen", "silent", false, 1, ruleNone, 1},
        {true, "cat", "cot", false, 1, ruleOneLetter, 2},
        {true, "cat", "dog", false, 1, ruleNone, 1},
        {false, "cat", "cart", false, 1, ruleInsertion, 3},
        {false, "cart", "cat", false, 1, ruleInsertion, 3},
        {false, "cat", "dogs", false, 1, ruleNone, 1},
        // Letters before the start position are disregarded.
        {true, "bat", "cat", false, 2, ruleSwap, kNoDifference},
        {true, "bat", "cot", false, 2, ruleOneLetter, 2},
        // Agreeing over the shorter word: the first difference is after it.
        {false, "cat", "cats", false, 1, ruleInsertion, 4},
        // The same letters with one in another place: two codes counted
        // once each, two differing positions.
        {true, "abcd", "abdc", false, 1, ruleSwap, 3},
        // Two positions differ with different letters.
        {true, "abcd", "abxy", false, 1, ruleNone, 3},
        // A start beyond the words: nothing is compared.
        {true, "cat", "dog", false, 9, ruleSwap, kNoDifference},
        {false, "cat", "dogs", false, 9, ruleInsertion, 4},
    };
    for (const Case &c : cases) {
        TContrastorWork work;
        work.anagrams = c.anagrams;
        work.start_position = c.start;
        const uint8_t rule =
            work.ClassifyPair(c.sameLength, QString::fromUtf8(c.word1), QString::fromUtf8(c.word2));
        // uint8_t is a character type; as int, a failure prints a plain number.
        EXPECT_EQ(int(rule), int(c.rule)) << c.word1 << "/" << c.word2 << " start " << c.start;
        EXPECT_EQ(work.first_difference, c.firstDifference) << c.word1 << "/" << c.word2;
    }
}

TEST(ClassifyPair, LeavesTheLetterCountsClearForTheNextPair)
{
    // A pair that ends early (more than two differing positions) must not
    // leave counts behind that spoil the next pair.
    TContrastorWork work;
    // One object serves all the calls, and their order matters: this pair differs in every
    // position, and letters left counted from it could make the swapped e and f of the next pair
    // look unbalanced.
    EXPECT_EQ(int(work.ClassifyPair(true, QStringLiteral("abcdef"), QStringLiteral("uvwxyz"))), int(ruleNone));
    EXPECT_EQ(int(work.ClassifyPair(true, QStringLiteral("abcdef"), QStringLiteral("abcdfe"))), int(ruleSwap));
    EXPECT_EQ(int(work.ClassifyPair(false, QStringLiteral("abcde"), QStringLiteral("abcdef"))), int(ruleInsertion));
    // Equal words have no differing position and come out as a swap. ClassifyPair is given no
    // frequencies, so it cannot tell a word's own entry from a partner; that has to be settled
    // outside it.
    EXPECT_EQ(int(work.ClassifyPair(true, QStringLiteral("abcdef"), QStringLiteral("abcdef"))), int(ruleSwap));
}

TEST(WordPairs, FollowTheRulesAndTheirOptions)
{
    struct Case {
        const char *note;
        std::function<void(TContrastorWork &)> options;
        const char *word;
        // Must equal the frequency the word has in the list below, or its own entry would show up
        // as a partner: cot looked up at 1 would also bring cot[Swap].
        int frequency;
        // Each partner after the first is followed by a blank, so a line with one partner ends
        // without a blank and a line with two ends with one.
        const char *line;  // "" for no partner
    };
    const auto defaults = [](TContrastorWork &) {};
    const Case cases[] = {
        {"swap", defaults, "form", 1, "form\tfrom[Swap]"},
        {"anagram on", [](TContrastorWork &w) { w.anagrams = true; }, "listen", 1, "listen\tsilent[Anag.]"},
        {"anagram off", defaults, "listen", 1, ""},
        {"one letter", defaults, "cot", 3, "cot\tcat[1-letter],cut[1-letter] "},
        {"not paired", defaults, "dog", 5, ""},
        {"insertion", defaults, "cart", 3, "cart\tcat[Insert]"},
        {"insertion of a last letter", defaults, "cats", 3, "cats\tcat[Insert]"},
        {"ignored last letter", [](TContrastorWork &w) { w.end_letters_to_ignore = QStringLiteral("s"); }, "cats",
         3, ""},
        // "t" is cart's last letter, as it is cat's: no ignorable ending.
        {"end letters only at the end", [](TContrastorWork &w) { w.end_letters_to_ignore = QStringLiteral("rt"); },
         "cart", 3, "cart\tcat[Insert]"},
        {"end letters are case-sensitive", [](TContrastorWork &w) { w.end_letters_to_ignore = QStringLiteral("S"); },
         "cats", 3, "cats\tcat[Insert]"},
        {"insertions off", [](TContrastorWork &w) { w.insertions = false; }, "cart", 3, ""},
        {"swaps off", [](TContrastorWork &w) { w.swapped_letters = false; }, "form", 1, ""},
        {"one letter off", [](TContrastorWork &w) { w.one_letter_difference = false; }, "cot", 3, ""},
    };
    for (const Case &c : cases) {
        Finder finder;
        finder.Add({{"form", 1}, {"from", 2}, {"listen", 1}, {"silent", 1}, {"cat", 4}, {"cut", 1}, {"cot", 3},
                    {"dog", 5}, {"cart", 3}, {"cats", 3}});
        // Changed after the words were added and sorted, so these options have to take effect at
        // search time.
        c.options(finder.work);
        EXPECT_EQ(S(finder.LineOf(c.word, c.frequency)), c.line) << c.note;
    }
}

TEST(WordPairs, DisregardTheLettersBeforeTheStartPosition)
{
    Finder finder;
    finder.work.start_position = 2;
    finder.Add({{"bat", 3}, {"cat", 4}, {"cot", 1}, {"bun", 1}});
    // From letter 2 on, bat and cat agree, which counts as a swap; bat and cot differ in one
    // letter; bun differs in two, with other letters, and is left out.
    EXPECT_EQ(S(finder.LineOf("bat", 3)), "bat\tcat[Swap],cot[1-letter] ");
}

TEST(WordPairs, SkipTheIdenticalEntryButNotTheSameWordAtAnotherFrequency)
{
    Finder finder;
    finder.work.show_frequencies = true;
    finder.Add({{"plain", 7}, {"plain", 7}, {"plain", 2}});
    // Both entries at 7 count as the word itself, which leaves the one at 2.
    EXPECT_EQ(S(finder.LineOf("plain", 7)), "plain\t(7)\tplain(2)[Swap]");
    // Equal entries are not merged: each of the two at 7 is a partner.
    EXPECT_EQ(S(finder.LineOf("plain", 2)), "plain\t(2)\tplain(7)[Swap],plain(7)[Swap] ");
}

TEST(WordPairs, LookOnlyAtTheNeighbouringLengthsFromTheMinimumOn)
{
    const QString hundred(100, QLatin1Char('a'));
    const QString ninetyNine(99, QLatin1Char('a'));
    const QString otherHundred = QString(99, QLatin1Char('a')) + QLatin1Char('b');
    Finder finder;
    finder.work.AddWord(ninetyNine, 1);
    finder.work.AddWord(otherHundred, 1);
    finder.work.AddWord(QString(98, QLatin1Char('a')), 1);
    finder.work.AddWord(QString(101, QLatin1Char('a')), 1);  // too long to be kept
    // 100 letters is the longest word kept: of the four added, the one with 101 is dropped.
    EXPECT_EQ(finder.work.WordCount(), 3);
    finder.work.SortWordLists();
    // The word looked up is not in the lists itself. Its partners come from lengths 99 and 100,
    // the shorter first; the word of 98 letters is two shorter and is not considered.
    const std::string line = S(finder.LineOf(hundred.toLatin1().constData(), 1));
    EXPECT_EQ(line, S(hundred + QLatin1Char('\t') + ninetyNine + QStringLiteral("[Insert],") + otherHundred +
                      QStringLiteral("[1-letter] ")));

    // A list shorter than the minimum length is not looked at.
    Finder minimum;
    minimum.Add({{"cats", 1}, {"cat", 1}, {"coats", 1}});
    // The minimum of 4 shuts out cat. The word is looked up at 2, so the list's cats at 1 is a
    // partner.
    EXPECT_EQ(S(minimum.LineOf("cats", 2, 4)), "cats\tcats[Swap],coats[Insert] ");
    // A minimum of 5 shuts out even the word's own length, leaving the list of longer words.
    EXPECT_EQ(S(minimum.LineOf("cats", 2, 5)), "cats\tcoats[Insert]");
}

TEST(AddPair, BuildsTheWordsLineWithTheChosenSeparatorAndDetails)
{
    struct Case {
        QChar separator;
        bool frequencies;
        bool rule;
        const char *line;
    };
    const Case cases[] = {
        {QLatin1Char(','), true, true, "cat\t(12)\tcut(3)[1-letter],cot(2)[1-letter] "},
        {QLatin1Char(' '), true, false, "cat\t(12)\tcut(3) cot(2) "},
        {QLatin1Char('\t'), false, true, "cat\tcut[1-letter]\tcot[1-letter] "},
        {QLatin1Char(','), false, false, "cat\tcut,cot "},
    };
    for (const Case &c : cases) {
        TContrastorWork work;
        work.separator = c.separator;
        work.show_frequencies = c.frequencies;
        work.show_rule = c.rule;
        // Set by hand because ClassifyPair is not run here; AddPair takes the label in brackets
        // from it.
        work.current_rule = ruleOneLetter;
        work.AddPair({QStringLiteral("cat"), 12}, {QStringLiteral("cut"), 3});
        // The first call began the line with the word and its details; this one appends the
        // separator, the partner and a blank.
        work.AddPair({QStringLiteral("cat"), 12}, {QStringLiteral("cot"), 2});
        EXPECT_EQ(S(work.output_line), c.line);
    }
    // Rule 4 adds nothing but still shows the word.
    TContrastorWork work;
    RecordingBar bar;
    work.status_bar = &bar;
    work.current_rule = ruleNone;
    work.AddPair({QStringLiteral("cat"), 12}, {QStringLiteral("dog"), 3});
    EXPECT_TRUE(work.output_line.isEmpty());
    EXPECT_EQ(bar.shown, QStringList{QStringLiteral("4:cat")});
}

TEST(WordPairs, StopBetweenComparisonsKeepsThePartnersFoundSoFar)
{
    // Each search gets its own Finder and is called directly. LineOf would run both in turn, and a
    // stop raised in the first would leave the second with no partners.
    for (const bool indexed : {false, true}) {
        Finder finder;
        finder.Add({{"cat", 1}, {"cot", 1}, {"cut", 1}, {"cit", 1}});
        RecordingBar bar;
        finder.work.status_bar = &bar;
        // Raised while the first partner is being shown. That partner is the list's cat at 1, as
        // the word is looked up at 2; it stays in the line, and cit, cot and cut are not added.
        bar.onShow = [&] { finder.work.stop_flag = true; };
        const TWordRecord word{QStringLiteral("cat"), 2};
        if (indexed)
            finder.work.CompareWordWithLists(1, word);
        else
            finder.work.CompareWordWithListsByScan(1, word);
        EXPECT_EQ(S(finder.work.output_line), "cat\tcat[Swap]") << indexed;
        // Once stopped, the next word gets no partner at all.
        bar.onShow = nullptr;
        if (indexed)
            finder.work.CompareWordWithLists(1, word);
        else
            finder.work.CompareWordWithListsByScan(1, word);
        // The flag is still up, as a search does not lower it, but the line of the earlier search
        // has been emptied.
        EXPECT_TRUE(finder.work.output_line.isEmpty()) << indexed;
    }
}

TEST(WordPairs, StartBeyondTheWordsPairsEveryWordOfTheNeighbouringLengths)
{
    Finder finder;
    finder.work.start_position = 20;
    finder.Add({{"cat", 1}, {"dog", 1}, {"pony", 1}, {"ox", 1}});
    // With no letters compared, equal length gives Swap and one letter more or less gives Insert.
    // Partners follow in order of length: ox, cat, pony.
    EXPECT_EQ(S(finder.LineOf("dog", 1)), "dog\tox[Insert],cat[Swap] ,pony[Insert] ");
    // The difference between dog and pony is placed just after the shorter word, at letter 4. That
    // is pony's final y, so the pair is now dropped; ox stays, since dog's extra letter is g.
    finder.work.end_letters_to_ignore = QStringLiteral("y");
    EXPECT_EQ(S(finder.LineOf("dog", 1)), "dog\tox[Insert],cat[Swap] ");
}

// The indexed search against the plain scan on lists full of near
// neighbours: every word's line must be the same, partner for partner.
TEST(WordPairs, IndexedSearchGivesTheScansLinesOnLargeLists)
{
    struct Setting {
        int start;
        bool anagrams;
        bool insertions;
        bool swaps;
        bool oneLetter;
        const char *endLetters;
    };
    const Setting settings[] = {
        {1, true, true, true, true, ""},
        {1, true, true, true, true, "sa"},
        {2, true, true, true, true, ""},
        {3, false, true, true, true, "s"},
        {1, false, false, true, true, ""},
        {1, true, true, false, false, ""},
        {6, true, true, true, true, ""},
    };
    // The standard fixes the generator's sequence for a given seed, so a failure can be repeated
    // with the same words.
    std::mt19937 random(20261215);
    // The doubled a and e come up more often, which favours words with repeated letters; the last
    // letter is outside ASCII.
    const QString alphabet = QStringLiteral("aabcdeeiost\u00e9");
    QList<TWordRecord> words;
    for (int i = 0; i < 1200; ++i) {
        const int length = 1 + int(random() % 7);
        QString word;
        for (int k = 0; k < length; ++k)
            word += alphabet[int(random() % alphabet.size())];
        words.append({word, 1 + int(random() % 4)});
        // Near neighbours of an earlier word, so that every rule has pairs.
        if (i > 0 && random() % 2) {
            // Earlier variants can be drawn too, so chains of neighbours build up.
            QString other = words[int(random() % words.size())].word;
            const int at = int(random() % other.size());
            switch (random() % 4) {
            case 0:
                other.insert(at, alphabet[int(random() % alphabet.size())]);
                break;
            case 1:
                // A one-letter word stays whole: an empty one, drawn later, would make the
                // remainder by other.size() a division by zero.
                if (other.size() > 1)
                    other.remove(at, 1);
                break;
            case 2:
                other[at] = alphabet[int(random() % alphabet.size())];
                break;
            default:
                // The last letter has no right-hand neighbour to swap with; the word then goes in
                // unchanged, as a repeated text.
                if (at + 1 < other.size())
                    std::swap(other[at], other[at + 1]);
            }
            words.append({other, 1 + int(random() % 4)});
        }
    }
    for (const Setting &setting : settings) {
        TContrastorWork work;
        work.start_position = setting.start;
        work.anagrams = setting.anagrams;
        work.insertions = setting.insertions;
        work.swapped_letters = setting.swaps;
        work.one_letter_difference = setting.oneLetter;
        work.end_letters_to_ignore = QString::fromUtf8(setting.endLetters);
        work.show_frequencies = true;
        work.show_rule = true;
        for (const TWordRecord &w : words)
            work.AddWord(w.word, w.frequency);
        work.SortWordLists();
        int linesWithPartners = 0;
        int differing = 0;
        for (int length = 2; length <= 8; ++length) {
            for (const TWordRecord &word : work.WordList(length)) {
                work.CompareWordWithListsByScan(2, word);
                const QString scanned = work.output_line;
                work.CompareWordWithLists(2, word);
                if (!scanned.isEmpty())
                    ++linesWithPartners;
                // The counter rises only where the lines differ, so every difference is counted
                // but just the first three are printed.
                if (work.output_line != scanned && ++differing <= 3)
                    ADD_FAILURE() << "start " << setting.start << ": " << S(scanned) << " | " << S(work.output_line);
            }
        }
        EXPECT_EQ(differing, 0) << "start " << setting.start;
        // Guards against an empty success: two searches that found nothing would agree as well.
        EXPECT_GT(linesWithPartners, 200) << "start " << setting.start;
    }
}
