/*
 * Translates pipe-separated file filters into Qt's form and lets a line edit fill itself from a
 * file dialog, opened by the action at its right-hand end.
 */
#include "programs/contrastor/file_name_line_edit.h"

#include <QAction>
#include <QFileDialog>
#include <QStyle>

QString QtFileDialogFilter(const QString &filter)
{
    // Even positions hold descriptions and odd ones patterns: "Text files (*.txt)|*.txt" keeps
    // only part 0, since Qt reads the pattern from its brackets.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList descriptions;
    for (qsizetype i = 0; i < parts.size(); i += 2)
        if (!parts[i].isEmpty())
            descriptions.append(parts[i]);
    return descriptions.join(QStringLiteral(";;"));
}

TFileNameLineEdit::TFileNameLineEdit(QWidget *parent) : QLineEdit(parent)
{
    browse_ = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browse_->setToolTip(QStringLiteral("Browse"));
    connect(browse_, &QAction::triggered, this, &TFileNameLineEdit::Browse);
}

void TFileNameLineEdit::SetFilter(const QString &filter) { dialogFilter_ = QtFileDialogFilter(filter); }

void TFileNameLineEdit::Browse()
{
    const QString chosen = forSaving_ ? QFileDialog::getSaveFileName(this, QString(), text(), dialogFilter_)
                                      : QFileDialog::getOpenFileName(this, QString(), text(), dialogFilter_);
    // A cancelled dialog returns an empty string, so the typed name stays.
    if (!chosen.isEmpty())
        setText(chosen);
}
