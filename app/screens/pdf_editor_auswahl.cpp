// The menu of the text selection over the main viewer and what its entries
// do: copying and selecting text, markups and links from the selection, and
// searching the selected text in the document or on the web.
#include "screens/pdf_editor.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "kern/einstellungen.h"
#include "data/kommentare/kommentar_export.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/pdf_ansicht.h"
#include "plattform/text_sucher.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_antwort.h"
#include "screens/editor/dienste.h"
#include "widgets/symbole.h"
#include "widgets/text_kontextmenue.h"
#include "widgets/textauswahl.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QUrl>

namespace velmor {

namespace {

// Folds each run of whitespace, line breaks included, into one blank and cuts the ends, because a
// selection over several lines has to fit a one-line search field: "ab", a line break and "  cd "
// become "ab cd".
QString einZeilig(const QString& text) {
    static const QRegularExpression leer(QStringLiteral("\\s+"));
    return QString(text).replace(leer, QStringLiteral(" ")).trimmed();
}

}  // namespace

// Turns the viewer's selection into pairs of model page index and line boxes. Ranges without a
// model page or without boxes are left out, so a returned pair holds at least one box, which
// _auswahlLink relies on when it takes the first. An empty result means that there is nothing to
// mark.
QList<std::pair<int, QList<PdfRechteck>>> PdfEditor::_auswahlZeilen() const {
    QList<std::pair<int, QList<PdfRechteck>>> zeilen;
    for (const TextBereich& t : _viewer->ausgewaehlteBereiche()) {
        // The page of the model, not the place where the viewer shows it:
        // after a page change the viewer may still show the pages of before.
        const std::optional<int> seite = kontext()._modellSeite(t.seite - 1);
        // The viewer counts pages from 1 and the model from 0, so a range on page 3 asks for index
        // 2. A page that has no counterpart in the model is skipped instead of marking a wrong
        // one.
        if (!seite)
            continue;
        const QList<PdfRechteck> boxen = textauswahl::auswahlZeilen(t.seitenText, t.zeichenBoxen, t.start, t.ende);
        if (!boxen.isEmpty())
            zeilen.append({*seite, boxen});
    }
    return zeilen;
}

// Builds the annotation without adding it; the callers put it into the model through _aendern.
// Highlights take the separate marker colour, other kinds the normal one.
AnmerkungPtr PdfEditor::_auswahlAnmerkung(AnmerkungsArt art, QList<PdfPunkt> punkte, const QString& text) const {
    const quint32 farbe = art == AnmerkungsArt::hervorheben ? _steuerung->markerFarbe : _steuerung->farbe;
    return Anmerkung::neu({.art = art,
                           .autor = Einstellungen::instanz().autor,
                           .punkte = std::move(punkte),
                           .farbe = farbe,
                           .breite = _steuerung->breite,
                           .text = text});
}

// Marks the selection with one annotation per selected range and adds them for all pages in a
// single change. The selection is read when this runs, so menu entries that ask for a text first
// mark what is selected when the answer arrives.
void PdfEditor::_auswahlMarkieren(AnmerkungsArt art, const QString& text) {
    QMap<int, QList<AnmerkungPtr>> neu;
    for (const auto& [seite, boxen] : _auswahlZeilen()) {
        // Two points per line box, upper left and then lower right, so the length is even: a
        // selection over 3 lines gives 6 points, with box i at 2i and 2i + 1.
        QList<PdfPunkt> punkte;
        for (const PdfRechteck& r : boxen)
            punkte << PdfPunkt{r.links, r.oben} << PdfPunkt{r.rechts, r.unten};
        neu[seite].append(_auswahlAnmerkung(art, punkte, text));
    }
    if (neu.isEmpty()) {
        _meldung(sprache::tr("Im markierten Bereich ist kein Text"));
        return;
    }
    _aendern([&] { _b().anmerkungenHinzufuegen(neu); });
    // Cleared only once the markup is handed over; the early return above leaves the selection in
    // place when nothing could be marked.
    _viewer->auswahlAufheben();
}

// Asks for a target and lays a link over the selection. Unlike _auswahlMarkieren it takes the
// boxes before the prompt opens, so losing the selection meanwhile does not matter. The future
// ends once the answer is handled, whether or not a link was made.
QFuture<void> PdfEditor::_auswahlLink() {
    const auto zeilen = _auswahlZeilen();
    if (zeilen.isEmpty()) {
        _meldung(sprache::tr("Im markierten Bereich ist kein Text"));
        return zukunft::fertig();
    }
    const QString vorgabe = _viewer->ausgewaehlterText().trimmed();
    QPointer<PdfEditor> selbst(this);
    // Shared, because the callback finishes it after this method has returned.
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    zukunft::wennFertig(this, kontext()._textErfragen(sprache::tr("Linkziel: Webadresse, E-Mail oder Seitenzahl"), vorgabe),
                        [selbst, zeilen, versprechen](QFuture<std::optional<QString>> f) {
                            const std::optional<QString> antwort = zukunft::ergebnisOderLeer(f);
                            // A cancelled prompt goes in as an empty text. Without a usable target
                            // nothing is added and the selection stays.
                            const std::optional<QString> ziel =
                                kommentar_export::linkZielAus(antwort.value_or(QString()));
                            if (selbst && ziel) {
                                QMap<int, QList<AnmerkungPtr>> neu;
                                for (const auto& [seite, boxen] : zeilen) {
                                    // A link gets one rectangle around all lines of its range, not
                                    // one per line: boxes reaching from 100 to 500 and from 50 to
                                    // 300 across give 50 to 500.
                                    PdfRechteck um = boxen.first();
                                    for (const PdfRechteck& r : boxen)
                                        um = um.vereint(r);
                                    neu[seite].append(selbst->_auswahlAnmerkung(
                                        AnmerkungsArt::link, {PdfPunkt{um.links, um.oben}, PdfPunkt{um.rechts, um.unten}},
                                        *ziel));
                                }
                                selbst->_aendern([&] { selbst->_b().anmerkungenHinzufuegen(neu); });
                                selbst->_viewer->auswahlAufheben();
                            }
                            // Outside the condition, so that cancelling or an unusable target also
                            // ends the future; a caller waiting for it would otherwise hang.
                            versprechen->finish();
                        });
    return versprechen->future();
}

// Opens the search bar before asking for its field, as the field may not exist until then, and
// gives up quietly if it still does not.
void PdfEditor::_auswahlSuchen(const QString& text) {
    const QString t = einZeilig(text);
    if (t.isEmpty())
        return;
    kontext()._suchleisteOeffnen();
    if (!kontext().suchfeld())
        return;
    kontext().suchfeld()->setText(t);
    // A single character is only put into the field: searching for it at once would hit nearly
    // everywhere.
    if (t.size() > 1 && kontext().sucher())
        kontext().sucher()->suchen(t);
    kontext()._suchleisteAktualisieren();
}

// Builds the menu from what is selected and permitted at this moment. Copying depends on the
// viewer, markup on the document's right to comment, so either group can be absent without the
// other.
QWidget* PdfEditor::_kontextMenue(const KontextMenueAnfrage& anfrage) {
    const bool auswahl = anfrage.auswahlAktiviert && _viewer->hatAuswahl();
    const bool kopieren = auswahl && _viewer->kopierenErlaubt();
    const bool annotieren = _b().rechte().kommentieren;
    // Read now and copied into the search entries, which therefore use the text from when the menu
    // was opened, even if closing it changes the selection.
    const QString text = auswahl ? _viewer->ausgewaehlterText() : QString();

    QPointer<PdfEditor> selbst(this);
    // Copied out of the request, since the entries run after this method has returned.
    const auto schliessen = anfrage.schliessen;
    // Choosing an entry closes the menu first, then acts.
    auto eintrag = [&](const QString& id, Symbol symbol, const QString& titel, std::function<void(PdfEditor&)> aktion,
                       const QString& kuerzel = {}, std::optional<quint32> farbe = {}) {
        return std::optional<KontextEintrag>(
            KontextEintrag{id, symbole::icon(symbol, Qt::black), titel, kuerzel, farbe, [selbst, schliessen, aktion] {
                               if (schliessen)
                                   schliessen();
                               if (selbst)
                                   aktion(*selbst);
                           }});
    };
    // An empty optional in the list stands for a separator.
    const std::optional<KontextEintrag> trenner;
    QList<std::optional<KontextEintrag>> e;
    if (kopieren)
        e << eintrag(QStringLiteral("kopieren"), Symbol::extrahieren, sprache::tr("Kopieren"),
                     [](PdfEditor& p) { p._viewer->kopieren(); }, text_kontextmenue::strg(QStringLiteral("C")));
    // Not offered again once it has selected everything.
    if (anfrage.auswahlAktiviert && !(auswahl && anfrage.ansicht && anfrage.ansicht->allesAusgewaehlt()))
        e << eintrag(QStringLiteral("alles"), Symbol::alleMarkieren, sprache::tr("Alles auswählen"),
                     [](PdfEditor& p) { p._viewer->allesAuswaehlen(); }, text_kontextmenue::strg(QStringLiteral("A")));
    if (auswahl)
        e << eintrag(QStringLiteral("aufheben"), Symbol::keineMarkieren, sprache::tr("Auswahl aufheben"),
                     [](PdfEditor& p) { p._viewer->auswahlAufheben(); });
    e << trenner;
    if (auswahl && annotieren) {
        // The colour given here belongs to the menu entry; the markup itself takes its colour from
        // the controller in _auswahlAnmerkung.
        e << eintrag(QStringLiteral("hervorheben"), Symbol::text, sprache::tr("Text hervorheben"),
                     [](PdfEditor& p) { p._auswahlMarkieren(AnmerkungsArt::hervorheben); }, {}, 0xFFF9A825);
        e << eintrag(QStringLiteral("unterstreichen"), Symbol::text, sprache::tr("Text unterstreichen"),
                     [](PdfEditor& p) { p._auswahlMarkieren(AnmerkungsArt::unterstreichen); });
        e << eintrag(QStringLiteral("durchstreichen"), Symbol::text, sprache::tr("Text durchstreichen"),
                     [](PdfEditor& p) { p._auswahlMarkieren(AnmerkungsArt::durchstreichen); }, {}, 0xFFD32F2F);
        e << eintrag(QStringLiteral("ersetzen"), Symbol::text, sprache::tr("Text ersetzen …"), [](PdfEditor& p) {
            QPointer<PdfEditor> s(&p);
            zukunft::wennFertig(&p, p.kontext()._textErfragen(sprache::tr("Ersetzen durch")),
                                [s](QFuture<std::optional<QString>> f) {
                                    const auto antwort = zukunft::ergebnisOderLeer(f);
                                    if (!s || !antwort)
                                        return;
                                    QString t = *antwort;
                                    // Only trailing whitespace goes, leading blanks stay: "  neu "
                                    // becomes "  neu". An empty answer is still passed on, while a
                                    // cancelled prompt ends above.
                                    while (!t.isEmpty() && t.back().isSpace())
                                        t.chop(1);
                                    s->_auswahlMarkieren(AnmerkungsArt::ersetzen, t);
                                });
        });
        e << trenner;
        e << eintrag(QStringLiteral("kommentar"), Symbol::hinzufuegen, sprache::tr("Kommentar hinzufügen …"),
                     [](PdfEditor& p) {
                         QPointer<PdfEditor> s(&p);
                         zukunft::wennFertig(&p, p.kontext()._textErfragen(sprache::tr("Kommentar")),
                                             [s](QFuture<std::optional<QString>> f) {
                                                 const auto antwort = zukunft::ergebnisOderLeer(f);
                                                 // A comment is a highlight that carries a text, so a
                                                 // blank answer adds nothing rather than leaving a
                                                 // bare highlight.
                                                 if (s && antwort && !antwort->trimmed().isEmpty())
                                                     s->_auswahlMarkieren(AnmerkungsArt::hervorheben,
                                                                          antwort->trimmed());
                                             });
                     });
        e << eintrag(QStringLiteral("link"), Symbol::hinzufuegen, sprache::tr("Link hinzufügen …"),
                     [](PdfEditor& p) { p._auswahlLink(); });
    }
    // Bookmarks, reading aloud and printing join this menu with their
    // commands.
    e << trenner;
    // Both searches below take the selected text out of the viewer, so they need the same
    // permission as copying. Otherwise the search entry just opens an empty-handed search bar and
    // the web entry is missing.
    if (kopieren) {
        e << eintrag(QStringLiteral("suchen"), Symbol::lupe, sprache::tr("Im Dokument suchen"),
                     [text](PdfEditor& p) { p._auswahlSuchen(text); }, text_kontextmenue::strg(QStringLiteral("F")));
        e << eintrag(QStringLiteral("web"), Symbol::lupe, sprache::tr("Im Internet suchen (Google)"), [text](PdfEditor&) {
            if (text.trimmed().isEmpty())
                return;
            const QUrl adresse(textauswahl::websucheAdresse(text, Einstellungen::instanz().websuche));
            // The service may be unset; the entry then does nothing.
            if (pdfEditorDienste().adresseOeffnen)
                pdfEditorDienste().adresseOeffnen(adresse);
        });
    } else {
        e << eintrag(QStringLiteral("suchen"), Symbol::lupe, sprache::tr("Im Dokument suchen"),
                     [](PdfEditor& p) { p.kontext()._suchleisteOeffnen(); }, text_kontextmenue::strg(QStringLiteral("F")));
    }

    // The area handed to the menu: the viewer's once it is ready, before that the window's, and
    // 800 by 600 if there is neither.
    QSizeF bereich(800, 600);
    if (_viewer->istBereit())
        bereich = _viewer->ansichtsGroesse();
    else if (window())
        bereich = window()->size();
    auto* menue = new TextKontextMenue(anfrage.position, e, bereich);
    return menue;
}

}  // namespace velmor
