#pragma once
// What a label or a tooltip puts on screen for its text: the text itself when shown plain, the
// rendered characters when Qt takes it for markup. Tests compare this with the literal text.

#include <QLabel>
#include <QTextDocumentFragment>
#include <QWidget>

inline QString renderedText(const QString& text, Qt::TextFormat format) {
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

inline QString shownText(const QLabel* label) {
    return renderedText(label->text(), label->textFormat());
}

// Tooltips have no format switch: Qt guesses.
inline QString shownToolTip(const QWidget* widget) {
    return renderedText(widget->toolTip(), Qt::AutoText);
}
