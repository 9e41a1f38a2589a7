// Word documents as the batch converter imports them: .doc through the
// compound document, .docx through the zip archive, and the document XML
// itself; the first byte of an input chooses which.
#include "fuzz_target.h"

#include "programs/formatmill/word_document_text.h"

namespace {

enum TForm : uint8_t { DocFile, DocxFile, DocumentXML, Forms };

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    const auto chosen = fuzzing::Chosen(input, Forms);
    if (!chosen)
        return false;
    const TForm form = chosen->kind;
    const QByteArray &bytes = chosen->rest;
    QString text;
    bool ok = false;
    if (form == DocFile) {
        fuzzing::Reaching("WordDocumentText");
        ok = WordDocumentText(fuzzing::WriteInput(bytes, QStringLiteral(".doc")), text);
    } else if (form == DocxFile) {
        fuzzing::Reaching("DOCXFileText");
        ok = DOCXFileText(fuzzing::WriteInput(bytes, QStringLiteral(".docx")), text);
    } else {
        fuzzing::Reaching("DOCXDocumentXMLText");
        ok = DOCXDocumentXMLText(bytes, text);
    }
    if (form != DocxFile)
        // A character takes at least one byte of its source, and each line
        // gains a CR LF.
        FUZZ_CHECK(text.size() <= 3 * bytes.size() + 2);
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    // The .doc and .docx seeds are documents made by a word processor,
    // kept in the corpus folder; the XML seed is written here.
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/"
        "wordprocessingml/2006/main\"><w:body><w:p><w:r><w:t>The quick</w:t><w:tab/><w:t xml:space=\"preserve\"> "
        "fox</w:t><w:br/></w:r></w:p><w:p><w:r><w:t>caf\xc3\xa9</w:t></w:r></w:p></w:body></w:document>";
    return {{QStringLiteral("document-xml"), QByteArray(1, char(DocumentXML)) + xml}};
}
