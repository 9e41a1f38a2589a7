#pragma once
// The imports of the batch converter: .doc and .docx text, the cells of .xls
// workbooks and the text of PDF files, plugged into an engine's steps.

class TFormatmill;

// Sets the engine's ReadWordDocument, ReadDOCXDocument, ImportSpreadsheet
// and PDFText. A workbook the spreadsheet library refuses gives no text (and
// a log line); the spreadsheet reader must be registered (InstallXLSReader).
void InstallFormatmillImports(TFormatmill &engine);
