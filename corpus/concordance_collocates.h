#pragma once
// Scoring collocates against a reference-corpus word list, and the word-list
// document a concordance keeps as its reference for the lines' word ranks.
// The counting of collocates and the document's side of the scoring are
// methods of T_WholeConcordHolder (corpus/concordance_collocates.cpp).

#include "corpus/concordance_document.h"
#include "outside/maths_routines.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class T_WholeWordlistHolder;

// The relation of a collocate that could not be scored.
constexpr float RelationNotComputed = -8.5E37f;

// The six scores of one collocate, by measure number (TMutualInfoProc).
using TRelationshipArray = std::array<float, MutualInfoProcCount>;
// One element per collocate row, by the row's index when it was scored: its
// six scores, or none for a row that was not scored. The table lives beside
// the list; no row refers to it.
using TArray_of_TRelationshipArray = std::vector<std::optional<TRelationshipArray>>;

// Scores every collocate row with measure: the joint frequency (the row's
// value in column Acolumn_for_joint), the search word's frequency in
// aWordList (or the user's for a phrase the list lacks), the collocate's and
// the total tokens of aStatsList, and horizons, in that order. A row whose
// collocate the list lacks gets RelationNotComputed; a row of joint 0 or
// less keeps its relation. With all_six, relationships gets one element per
// row. aWordList ends sorted alphabetically. False, nothing scored, when
// the frequency of search word 0 is not known.
bool CollocateRelationships(TMVWordList &aWordList, TMVStatsList &aStatsList, TCollocateList &aCollocList,
                            TArray_of_TRelationshipArray &relationships,
                            const T_WholeConcordHolder::TGetUserSpecifiedFrequencyEvent &AGetUserSpecifiedFrequency,
                            bool Full_lemma_processing, bool ACaseSensitive, bool all_six, int32_t Acolumn_for_joint,
                            const std::array<int16_t, 2> &horizons, uint8_t measure, const TBaseSearchItems &sws);

// A word-list document as the reference of a concordance's word ranks.
class TConcReferenceWordlistDocument : public TConcReferenceWordlist {
public:
    explicit TConcReferenceWordlistDocument(std::unique_ptr<T_WholeWordlistHolder> document);
    ~TConcReferenceWordlistDocument() override;
    bool HasWordList() const override;
    int32_t EntryCount() const override;
    int32_t RankOfWord(const QString &word) const override;
    T_WholeWordlistHolder &Document() const { return *fDocument; }

private:
    std::unique_ptr<T_WholeWordlistHolder> fDocument;
};
