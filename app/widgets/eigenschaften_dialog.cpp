/*
 * Builds the dialog that shows a document's metadata and lets four of its entries be edited, and
 * turns the input back into a new metadata list. eigenschaftenDialog fills the fields from the
 * given list, adds read-only rows below them, and gives dialog_bau::oeffnen a function that
 * computes the result. That function collects a value for each field and passes the lot to
 * eigenschaftenUebernehmen, which merges them into a copy of the original list. Shortening affects
 * only what is displayed, so each field remembers its initial text to tell an edit from an
 * untouched value.
 */
#include "widgets/eigenschaften_dialog.h"

#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmor::dokument_dialoge {

namespace {

struct Feld {
    const char* schluessel;
    const char* text;
};
const Feld felder[] = {{"Title", "Titel"}, {"Author", "Autor"}, {"Subject", "Betreff"}, {"Keywords", "Stichwörter"}};

// Returns the first entry with this key. An absent key gives nullopt, which differs from an entry
// that is present but empty.
std::optional<QString> wert(const Metadaten& info, const QString& schluessel) {
    for (const auto& [k, v] : info)
        if (k == schluessel)
            return v;
    return std::nullopt;
}

// What the dialog shows of a value: a file's information may be megabytes
// long, and a wrapping label or a field lays out all of its text on the
// window's thread. Longer values show their start and "…"; a surrogate
// pair is never cut.
QString gekuerzt(const QString& text, qsizetype max) {
    if (text.size() <= max)
        return text;
    // One place is kept for the "…", so the result never exceeds max: with max 1000, a text of
    // 1001 characters keeps 999 and ends in the ellipsis, or keeps 998 if the 999th is a high
    // surrogate.
    qsizetype n = max - 1;
    if (n > 0 && text[n - 1].isHighSurrogate())
        --n;
    return text.left(n) + u'…';
}

// Far beyond any real title; a field's own limit.
constexpr qsizetype maxFeld = 32767;
constexpr qsizetype maxZeile = 1000;

}  // namespace

// Missing month and day count as 1, missing hour and minute as 0: "D:2024" becomes 1 January 2024
// without a time. Text that doesn't match, or that gives an impossible date such as month 13,
// comes back unchanged; nullopt gives an empty string.
QString datum(const std::optional<QString>& text) {
    static const QRegularExpression muster(QStringLiteral("D:(\\d{4})(\\d{2})?(\\d{2})?(\\d{2})?(\\d{2})?"));
    const QString t = text.value_or(QString());
    const QRegularExpressionMatch m = muster.match(t);
    if (!m.hasMatch())
        return t;
    const auto teil = [&m](int i, int sonst) { return m.captured(i).isEmpty() ? sonst : m.captured(i).toInt(); };
    // In the language's form of dates; the time only when the text has one.
    const QDate tag(m.captured(1).toInt(), teil(2, 1), teil(3, 1));
    const QTime uhrzeit(teil(4, 0), teil(5, 0));
    if (!tag.isValid() || !uhrzeit.isValid())
        return t;
    return sprache::datumText(QDateTime(tag, uhrzeit), !m.captured(4).isEmpty());
}

Metadaten eigenschaftenUebernehmen(const Metadaten& info, const QList<QPair<QString, QString>>& werte) {
    Metadaten neu = info;
    for (const auto& [schluessel, text] : werte) {
        bool gesetzt = false;
        // No break after a hit: if a key occurs more than once, all its entries get the new value,
        // so no old one survives.
        for (auto& [k, v] : neu)
            if (k == schluessel) {
                v = text.trimmed();
                gesetzt = true;
            }
        if (!gesetzt)
            neu.append({schluessel, text.trimmed()});
    }
    // Must come after the merge, since an empty value is how a field asks for deletion: clearing
    // "Title" removes the entry instead of storing a blank. Entries that were already empty in
    // info go too.
    neu.removeIf([](const QPair<QString, QString>& e) { return e.second.isEmpty(); });
    return neu;
}

QFuture<std::optional<Metadaten>> eigenschaftenDialog(QWidget* kontext, const Metadaten& info,
                                                      const QList<QPair<QString, QString>>& zusatz, bool aenderbar) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, QStringLiteral("eigenschaften_dialog"),
                                              sprache::tr("Dokumenteigenschaften"), {}, 460);
    // Relies on neuerDialog giving the dialog a QVBoxLayout; the cast doesn't check it.
    auto* aussen = static_cast<QVBoxLayout*>(dialog->layout());
    auto* flaeche = new QScrollArea(dialog);
    flaeche->setWidgetResizable(true);
    flaeche->setFrameShape(QFrame::NoFrame);
    auto* inhalt = new QWidget(flaeche);
    auto* layout = new QVBoxLayout(inhalt);
    layout->setContentsMargins(0, 0, 0, 0);

    if (!aenderbar) {
        // Said before anything is typed: a change would be refused.
        QLabel* grund = dialog_bau::kleinerText(sprache::tr("Die Berechtigungen dieses PDFs erlauben keine Änderungen"),
                                                inhalt);
        grund->setObjectName(QStringLiteral("eigenschaften_gesperrt"));
        layout->addWidget(grund);
    }
    QList<QPair<QString, QLineEdit*>> eingaben;
    for (const Feld& f : felder) {
        const QString schluessel = QString::fromLatin1(f.schluessel);
        layout->addWidget(new QLabel(sprache::tr(f.text), inhalt));
        // Tabs and line breaks of a stored title show as spaces; the stored
        // text stays unless the field is edited.
        auto* eingabe = new QLineEdit(
            gekuerzt(sprache::einzeilig(wert(info, schluessel).value_or(QString()).simplified()), maxFeld), inhalt);
        // Read back from the widget rather than taken from the string passed in, so the later
        // comparison uses exactly what the field holds.
        eingabe->setProperty("gezeigt", eingabe->text());
        eingabe->setObjectName(QStringLiteral("eigenschaft_") + schluessel);
        eingabe->setReadOnly(!aenderbar);
        layout->addWidget(eingabe);
        eingaben.append({schluessel, eingabe});
    }
    auto* linie = new QFrame(inhalt);
    linie->setFrameShape(QFrame::HLine);
    layout->addWidget(linie);

    // The caller's rows come first, followed by those of the document's own entries that exist.
    QList<QPair<QString, QString>> zeilen = zusatz;
    const QPair<const char*, const char*> eigene[] = {
        {"Creator", "Erstellt mit"}, {"Producer", "PDF-Erzeuger"}, {"CreationDate", "Erstellt am"}, {"ModDate", "Geändert am"}};
    for (const auto& [schluessel, text] : eigene) {
        const std::optional<QString> w = wert(info, QString::fromLatin1(schluessel));
        if (!w)
            continue;
        const bool istDatum = QByteArray(schluessel).endsWith("Date");
        zeilen.append({sprache::tr(text), istDatum ? datum(w) : *w});
    }
    auto* raster = new QGridLayout;
    raster->setColumnMinimumWidth(0, 130);
    for (int i = 0; i < zeilen.size(); ++i) {
        auto* name = dialog_bau::kleinerText(zeilen[i].first, inhalt);
        name->setFixedWidth(130);
        auto* w = new QLabel(gekuerzt(sprache::einzeilig(zeilen[i].second), maxZeile), inhalt);
        w->setTextInteractionFlags(Qt::TextSelectableByMouse);
        w->setWordWrap(true);
        raster->addWidget(name, i, 0, Qt::AlignTop);
        raster->addWidget(w, i, 1);
    }
    layout->addLayout(raster);
    layout->addStretch(1);
    // Set only once the content has its layout, as QScrollArea requires; the scroll area then owns
    // the widget.
    flaeche->setWidget(inhalt);
    aussen->addWidget(flaeche);
    if (!aenderbar) {
        auto* schliessen = new QPushButton(sprache::tr("Schließen"), dialog);
        schliessen->setObjectName(QStringLiteral("eigenschaften_schliessen"));
        schliessen->setDefault(true);
        QObject::connect(schliessen, &QPushButton::clicked, dialog, &QDialog::reject);
        aussen->addWidget(schliessen, 0, Qt::AlignRight);
        // Without permission to change anything, the result function returns the metadata as it
        // came in, and the only button added here rejects the dialog.
        return dialog_bau::oeffnen<Metadaten>(dialog, [info] { return info; });
    }
    dialog_bau::knoepfe(dialog, QStringLiteral("eigenschaften_ok"), sprache::tr("Übernehmen"));
    // info is captured by copy because the dialog outlives this call. The field pointers belong to
    // the dialog's widgets, so the function may only run while those exist.
    return dialog_bau::oeffnen<Metadaten>(dialog, [info, eingaben] {
        QList<QPair<QString, QString>> werte;
        // An untouched field passes on the stored value, not the displayed one; otherwise a
        // shortened title would overwrite the full text with its "…" version.
        for (const auto& [schluessel, eingabe] : eingaben)
            werte.append({schluessel, eingabe->text() == eingabe->property("gezeigt").toString()
                                          ? wert(info, schluessel).value_or(QString())
                                          : eingabe->text()});
        return eigenschaftenUebernehmen(info, werte);
    });
}

}  // namespace velmor::dokument_dialoge
