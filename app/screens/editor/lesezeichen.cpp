// Bookmark commands: each reads the model's bookmark list, changes a copy
// and stores it whole; the table of contents and the page order go through
// the change and busy steps.
#include "screens/editor/lesezeichen.h"
#include "plattform/zukunft_gescheitert.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/lesezeichen_werkzeuge.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/umwandlung/export.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/zukunft_ablauf.h"
#include "widgets/datei_dialoge.h"
#include "widgets/eingabe_dialoge.h"
#include "widgets/frage_dialog.h"
#include "widgets/lesezeichen_dialoge.h"
#include "widgets/schuetzen_dialoge.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

namespace velmor {

namespace lw = lesezeichen_werkzeuge;

namespace {

// A target names a page by its source document and its number in there, not by its place in the
// list, so it still finds the page after pages were moved.
LesezeichenZiel zielVon(const SeitenEintrag& e) { return {e.seite->dokument(), e.seite->nummer()}; }

// The first page of the list showing a bookmark's target, 0-based. The
// pages are indexed once, so that a long outline over many pages costs the
// sum of the two, not their product.
class ErsteSeiten {
public:
    // Index over the list as it is now. It goes stale when pages are added, moved or removed, so
    // it has to be built from a freshly read list after a wait. With the same source page at 2 and
    // 5, the index keeps 2.
    explicit ErsteSeiten(const QList<SeitenEintragPtr>& seiten) {
        for (int i = 0; i < seiten.size(); ++i) {
            const LesezeichenZiel z = zielVon(*seiten[i]);
            const Schluessel k{z.dokument.get(), z.seitenNummer};
            // QHash::insert replaces the value of a key it already has; without this test the last
            // copy of a page would win instead of the first.
            if (!_erste.contains(k))
                _erste.insert(k, i);
        }
    }

    // The target or any of its replacement targets, whichever comes first.
    std::optional<int> von(const Lesezeichen& z) const {
        // Takes the smallest index found: target at 7 and a replacement at 3 give 3, a target no
        // longer in the list and a replacement at 5 give 5. None of them in the list gives none.
        std::optional<int> s = bei(z.ziel());
        for (const LesezeichenZiel& ersatz : z.ersatzZiele())
            if (const std::optional<int> e = bei(ersatz); e && (!s || *e < *s))
                s = e;
        return s;
    }

private:
    using Schluessel = std::pair<const QuellDokument*, int>;
    // The document counts by its address: two loads of the same file are different keys. The
    // pointer is compared but not followed, and the index does not keep the document alive.
    std::optional<int> bei(const LesezeichenZiel& z) const {
        const auto it = _erste.constFind(Schluessel{z.dokument.get(), z.seitenNummer});
        return it == _erste.constEnd() ? std::nullopt : std::optional<int>(*it);
    }
    QHash<Schluessel, int> _erste;
};

// The outline's entries as bookmark lines with 1-based pages.
QList<LesezeichenZeile> zeilenVon(const Inhalt& inhalt) {
    QList<LesezeichenZeile> zeilen;
    zeilen.reserve(inhalt.eintraege.size());
    // Entries count pages from 0, lines from 1: page 0 becomes 1. Each line made here has a page,
    // while the lines of _zeichenZeilen may have none.
    for (const InhaltsEintrag& e : inhalt.eintraege)
        zeilen.append({e.ebene, e.seite + 1, e.titel});
    return zeilen;
}

// The height on the page that the reading view shows at its top, when the
// page there is that page of the model; none otherwise (the page as a
// whole). A view still showing the pages of before a change is matched by
// what its pages are, not where they stand.
std::optional<double> obenImBlick(EditorKontext& k, int seite) {
    const QList<SeitenEintragPtr> eintraege = k._b().eintraege();
    AnsichtSteuerung& v = k.viewer();
    // The viewer's position counts only in reading mode and once it is ready. The range test on
    // `seite` comes here because the list is indexed with it further down.
    if (k.modus() != EditorModus::lesen || !v.istBereit() || seite < 0 || seite >= eintraege.size())
        return std::nullopt;
    // Samples one point, the middle of the visible area's top edge. If no page belongs to that
    // point, there is no height to give.
    const QRectF sicht = v.sichtbaresRechteck();
    const auto oben = v.dokumentZuSeite(QPointF(sicht.center().x(), sicht.top()));
    if (!oben)
        return std::nullopt;
    // The viewer counts pages from 1, the model from 0.
    const int gezeigt = oben->first - 1;
    const std::optional<QList<QuellSeitePtr>>& seiten = k.viewerSeiten();
    // With a known page list the pages themselves are compared: if a page was just put in front,
    // the view may still show at 4 what the model holds at 5, and the two match. Without that list
    // only the positions can be compared.
    const bool dieselbe = seiten ? gezeigt >= 0 && gezeigt < seiten->size() && (*seiten)[gezeigt] == eintraege[seite]->seite
                                 : gezeigt == seite;
    return dieselbe ? std::optional<double>(oben->second.y) : std::nullopt;
}

}  // namespace

// The way the commands here hand a new list to the model. It replaces the whole list, so callers
// pass the complete one, and the change runs inside the context's state step, so that the editor
// takes note of it.
void EditorLesezeichen::_lesezeichenAendern(const QList<LesezeichenPtr>& liste) {
    _k._zustand([&] { lesezeichen_bearbeitung::lesezeichenSetzen(_k._b(), liste); });
}

// Changes one bookmark, found by the index that the outline entry carries. The arguments are taken
// by value because the flow is suspended while it waits, and references to the caller's objects
// could be gone by then.
zukunft::Ablauf<void> EditorLesezeichen::_lesezeichenAktion(QString aktion, InhaltsEintrag eintrag) {
    // An entry without an index, such as a heading found in the text, has no bookmark to change.
    if (!eintrag.lesezeichen || !_k._aendernErlaubt())
        co_return;
    // Becomes null when the widget is destroyed. Other events run during a wait, so it is tested
    // after each one here before the context is used again.
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<QList<LesezeichenPtr>> listeF = lesezeichen_bearbeitung::lesezeichen(_k._b());
    QList<LesezeichenPtr> liste = co_await zukunft::warten(listeF);
    const int i = *eintrag.lesezeichen;
    // The index dates from when the entry was made. The list may have become shorter since, so it
    // is checked against the one just read.
    if (!selbst || i < 0 || i >= liste.size())
        co_return;
    // The branches below put a changed copy into the local list and leave this object as it is;
    // the model learns of the change with the store at the end.
    const LesezeichenPtr z = liste[i];
    if (aktion == u"umbenennen") {
        const QFuture<std::optional<QString>> f =
            eingabe_dialoge::zeileErfragen(_k.dialogEltern(), sprache::tr("Lesezeichen umbenennen"), z->titel());
        const std::optional<QString> titel = co_await zukunft::warten(f);
        // The title is stored trimmed; one read from the file may not be,
        // and OK without an edit must not change it.
        if (!selbst || !titel || titel->trimmed().isEmpty() || titel->trimmed() == z->titel().trimmed())
            co_return;
        liste[i] = z->kopie({.titel = titel->trimmed()});
    } else if (aktion == u"hierher") {
        // The stored height belonged to the old target page, so it is dropped and the bookmark
        // leads to the new page as a whole.
        liste[i] = z->kopie({.obenLoeschen = true, .seite = zielVon(*_k._b().eintraege()[_k._seitenIndex()])});
    } else if (aktion == u"einruecken") {
        liste[i] = z->kopie({.ebene = z->ebene() + 1});
    } else if (aktion == u"ausruecken") {
        // Level 0 is the outermost. Leaving here, before the store, keeps a command without effect
        // from counting as a change.
        if (z->ebene() == 0)
            co_return;
        liste[i] = z->kopie({.ebene = z->ebene() - 1});
    } else if (aktion == u"hoch") {
        // Moving means swapping with the neighbour in the flat list; both keep their level. The
        // first entry has no neighbour above, and the last one below is handled the same way.
        if (i == 0)
            co_return;
        liste.swapItemsAt(i, i - 1);
    } else if (aktion == u"runter") {
        if (i == liste.size() - 1)
            co_return;
        liste.swapItemsAt(i, i + 1);
    } else if (aktion == u"loeschen") {
        liste.removeAt(i);
    } else {
        // An unknown action must not reach the store below, which would mark the document as
        // changed.
        co_return;
    }
    _lesezeichenAendern(liste);
}

// Asks for a title and puts a new bookmark where it fits the page order. Page and height are fixed
// before the dialog opens, the bookmark list and the page list are read after it, so that the
// insertion works on the current state.
zukunft::Ablauf<void> EditorLesezeichen::_lesezeichenNeu(std::optional<int> aufSeite, std::optional<QString> vorgabe) {
    if (!_k._aendernErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    // With 10 pages, a wish for index 12 becomes 9. The inner max keeps the upper bound at 0 for
    // an empty document, because std::clamp needs a lower bound not above the upper one; the test
    // against the page list later ends that case.
    const int seite = std::clamp(aufSeite.value_or(_k._seitenIndex()), 0, std::max(0, _k._b().seitenzahl() - 1));
    const QString vorschlag = vorgabe ? *vorgabe : sprache::tr("Seite {0}", {seite + 1});
    // The place shown when the command was given: the bookmark leads back
    // there, not to the page as a whole.
    const std::optional<double> oben = obenImBlick(_k, seite);
    const QFuture<std::optional<QString>> f =
        eingabe_dialoge::zeileErfragen(_k.dialogEltern(), sprache::tr("Neues Lesezeichen"), vorschlag);
    const std::optional<QString> titel = co_await zukunft::warten(f);
    // No answer and a title of blanks both end the command without a bookmark.
    if (!selbst || !titel || titel->trimmed().isEmpty())
        co_return;
    const QFuture<QList<LesezeichenPtr>> listeF = lesezeichen_bearbeitung::lesezeichen(_k._b());
    QList<LesezeichenPtr> liste = co_await zukunft::warten(listeF);
    if (!selbst)
        co_return;
    const QList<SeitenEintragPtr> seiten = _k._b().eintraege();
    // Pages may have been removed while the dialog was open, and the index fixed before it may lie
    // past the end now.
    if (seite >= seiten.size())
        co_return;
    // After the last bookmark (in list order) that points at or before the
    // page, on its level; else first.
    qsizetype stelle = 0;
    int ebene = 0;
    const ErsteSeiten erste(seiten);
    // The loop does not stop at the first hit, so the last match decides. Bookmarks on pages 0, 4,
    // 2 and 8 and a new one for page 5: the entry on page 2 is the last match, so the new one goes
    // to place 3 with its level. Bookmarks whose page is not in the list are passed over.
    for (qsizetype i = 0; i < liste.size(); ++i)
        if (const std::optional<int> s = erste.von(*liste[i]); s && *s <= seite) {
            stelle = i + 1;
            ebene = liste[i]->ebene();
        }
    liste.insert(stelle, Lesezeichen::neu(titel->trimmed(), ebene, zielVon(*seiten[seite]), oben));
    _lesezeichenAendern(liste);
    _k._meldung(sprache::tr("Lesezeichen angelegt, wird beim Speichern ins PDF geschrieben"));
}

// Makes bookmarks out of the outline entries. The list starts empty and is stored whole, so it
// takes the place of the bookmarks there were.
zukunft::Ablauf<void> EditorLesezeichen::_ueberschriftenUebernehmen() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<Inhalt> inhaltF = _k._leistenInhalt();
    const Inhalt inhalt = co_await zukunft::warten(inhaltF);
    if (!selbst || inhalt.eintraege.isEmpty())
        co_return;
    const QList<SeitenEintragPtr> seiten = _k._b().eintraege();
    QList<LesezeichenPtr> liste;
    // The page list was read after the wait and may be shorter than the entries assume; those
    // outside it are left out, and the message counts what was really taken. A height of 700 is
    // stored as 712, an entry without one leads to the page as a whole.
    for (const InhaltsEintrag& e : inhalt.eintraege)
        if (e.seite >= 0 && e.seite < seiten.size())
            liste.append(Lesezeichen::neu(e.titel, e.ebene, zielVon(*seiten[e.seite]),
                                          e.oben ? std::optional<double>(*e.oben + 12) : std::nullopt));
    _lesezeichenAendern(liste);
    _k._meldung(sprache::tr("{0} Lesezeichen übernommen", {liste.size()}));
}

// Gives one line per bookmark, in the model's order, so that a line's index is also the bookmark's
// index; the duplicate and orphan checks rely on that. If the editor goes away meanwhile the
// result is empty, which looks like a document without bookmarks, so callers test their own widget
// pointer.
zukunft::Ablauf<QList<LesezeichenZeile>> EditorLesezeichen::_zeichenZeilen() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<QList<LesezeichenPtr>> listeF = lesezeichen_bearbeitung::lesezeichen(_k._b());
    const QList<LesezeichenPtr> liste = co_await zukunft::warten(listeF);
    QList<LesezeichenZeile> zeilen;
    if (!selbst)
        co_return zeilen;
    const ErsteSeiten erste(_k._b().eintraege());
    for (const LesezeichenPtr& z : liste) {
        const std::optional<int> s = erste.von(*z);
        // A bookmark whose targets are not in the page list keeps its line, without a page.
        // Leaving it out would shift the indices of those after it.
        zeilen.append({z->ebene(), s ? std::optional<int>(*s + 1) : std::nullopt, z->titel()});
    }
    co_return zeilen;
}

// Commands on the bookmark list as a whole, chosen by name. An unknown name runs through without
// effect.
zukunft::Ablauf<void> EditorLesezeichen::_lesezeichenMehr(QString aktion) {
    // Only the exports leave the document as it is.
    if (aktion != u"als_text" && aktion != u"als_html" && aktion != u"pruefen" && !_k._aendernErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    PdfBearbeitung& b = _k._b();
    // Reads the list at the time of the call. The text import and the title change call it after
    // their dialog, so they work on what the model holds then.
    const auto neuLesen = [&]() -> QFuture<QList<LesezeichenPtr>> { return lesezeichen_bearbeitung::lesezeichen(b); };
    // The model changed its list itself (and holds it loaded now): store
    // it again so the editor rebuilds and the tab counts as changed.
    const auto uebernehmen = [&] {
        if (b.daten().lesezeichen)
            _lesezeichenAendern(*b.daten().lesezeichen);
    };
    if (aktion == u"jede_nte") {
        const QFuture<std::optional<NteSeiteWahl>> f = schuetzen_dialoge::lesezeichenJedeNteDialog(_k.dialogEltern());
        const std::optional<NteSeiteWahl> wahl = co_await zukunft::warten(f);
        // The editor can still exist but be hidden when the answer comes; the document is then
        // left alone.
        if (!selbst || !wahl || !_k.dialogEltern()->isVisible())
            co_return;
        const QFuture<int> anzahlF =
            lesezeichen_bearbeitung::lesezeichenJedeNteSeite(b, wahl->abstand, wahl->ersetzen, wahl->vorlage);
        const int anzahl = co_await zukunft::warten(anzahlF);
        if (!selbst)
            co_return;
        uebernehmen();
        _k._meldung(sprache::tr("{0} Lesezeichen angelegt", {anzahl}));
    } else if (aktion == u"aus_markierungen") {
        const QFuture<int> anzahlF = lesezeichen_bearbeitung::lesezeichenAusMarkierungen(b);
        const int anzahl = co_await zukunft::warten(anzahlF);
        if (!selbst)
            co_return;
        // Leaves before the list is stored again, so a document without highlights does not count
        // as changed.
        if (anzahl == 0) {
            _k._meldung(sprache::tr("Keine Hervorhebungen im Dokument"));
            co_return;
        }
        uebernehmen();
        _k._meldung(sprache::tr("{0} Lesezeichen angelegt", {anzahl}));
    } else if (aktion == u"sortieren" || aktion == u"alphabetisch") {
        // Both sorts share one call; the flag picks the alphabetical one.
        const QFuture<void> sortF = lesezeichen_bearbeitung::lesezeichenSortieren(b, aktion == u"alphabetisch");
        co_await zukunft::warten(sortF);
        if (!selbst)
            co_return;
        uebernehmen();
        _k._meldung(sprache::tr("Lesezeichen sortiert"));
    } else if (aktion == u"als_text") {
        // Either export takes content out of the document, so copying must be allowed first and
        // the question about missing protection answered with yes; otherwise nothing is written.
        if (!kopierenErlaubt(_k))
            co_return;
        const QFuture<bool> ohneSchutz = _k._ohneSchutzErlaubt();
        if (!co_await zukunft::warten(ohneSchutz) || !selbst)
            co_return;
        // The text export writes the outline entries, the HTML export the model's bookmarks,
        // including those without a page.
        const QFuture<Inhalt> inhaltF = _k._leistenInhalt();
        const Inhalt inhalt = co_await zukunft::warten(inhaltF);
        if (!selbst)
            co_return;
        const QList<LesezeichenZeile> zeilen = zeilenVon(inhalt);
        QString name = datei_dialoge::dateinameMitZusatz(b.name(), sprache::tr("Lesezeichen"));
        // Cuts a four-character ending such as .pdf before .txt is added.
        name.chop(4);
        const QFuture<bool> f = datei_dialoge::textSpeichern(lw::lesezeichenAlsText(zeilen), name + ".txt");
        // The result is read after the wait, when it is there without blocking. The count is
        // reported only if the file was written.
        if (co_await zukunft::warten(f); f.result() && selbst)
            _k._meldung(sprache::tr("{0} Lesezeichen als Text gespeichert", {zeilen.size()}));
    } else if (aktion == u"als_html") {
        if (!kopierenErlaubt(_k))
            co_return;
        const QFuture<bool> ohneSchutz = _k._ohneSchutzErlaubt();
        if (!co_await zukunft::warten(ohneSchutz) || !selbst)
            co_return;
        const QFuture<QList<LesezeichenZeile>> zF = _zeichenZeilen().future();
        const QList<LesezeichenZeile> zeilen = co_await zukunft::warten(zF);
        if (!selbst)
            co_return;
        const QString html = lw::lesezeichenAlsHtml(zeilen, b.name(), _k._basisName());
        const QFuture<bool> f =
            datei_dialoge::textSpeichern(html, export_::sichererDateiname(_k._basisName()) + QStringLiteral(".html"));
        if (co_await zukunft::warten(f); f.result() && selbst)
            _k._meldung(sprache::tr("{0} Lesezeichen als HTML gespeichert", {zeilen.size()}));
    } else if (aktion == u"aus_text") {
        const QFuture<std::optional<QString>> f =
            datei_dialoge::textWaehlen({QStringLiteral("txt"), QStringLiteral("csv"), QStringLiteral("md")});
        const std::optional<QString> text = co_await zukunft::warten(f);
        if (!selbst || !text || !_k.dialogEltern()->isVisible())
            co_return;
        const QList<LesezeichenZeile> zeilen = lw::lesezeichenAusText(*text, b.seitenzahl());
        if (zeilen.isEmpty()) {
            _k._meldung(sprache::tr("Keine Lesezeichen in der Datei gefunden"));
            co_return;
        }
        // The imported entries are appended to the bookmarks already there, unlike the taking over
        // of headings, which replaces them.
        const QFuture<QList<LesezeichenPtr>> lF = neuLesen();
        QList<LesezeichenPtr> l = co_await zukunft::warten(lF);
        if (!selbst)
            co_return;
        const QList<SeitenEintragPtr> seiten = b.eintraege();
        // Lines count from 1, the list from 0. The clamp holds the index inside the list read
        // after the wait: in 10 pages, page 15 becomes index 9 and page 0 becomes index 0. Each
        // line needs a page here, since its value is read without a test.
        for (const LesezeichenZeile& z : zeilen)
            l.append(Lesezeichen::neu(z.titel, z.ebene, zielVon(*seiten[std::clamp(*z.seite - 1, 0, int(seiten.size()) - 1)])));
        _lesezeichenAendern(l);
        _k._meldung(sprache::tr("{0} Lesezeichen angelegt", {zeilen.size()}));
    } else if (aktion == u"titel") {
        const QFuture<std::optional<TitelAenderung>> f = lesezeichen_dialoge::titelAendernDialog(_k.dialogEltern());
        const std::optional<TitelAenderung> a = co_await zukunft::warten(f);
        if (!selbst || !a)
            co_return;
        const QFuture<QList<LesezeichenPtr>> lF = neuLesen();
        QList<LesezeichenPtr> l = co_await zukunft::warten(lF);
        if (!selbst)
            co_return;
        int geaendert = 0;
        // Works on the local list. Titles that the change leaves alone keep their object and are
        // not counted.
        for (LesezeichenPtr& z : l)
            if (const QString neu = lw::titelAendern(z->titel(), *a); neu != z->titel()) {
                z = z->kopie({.titel = neu});
                ++geaendert;
            }
        // Without a changed title nothing is stored, but the message still reports the 0.
        if (geaendert > 0)
            _lesezeichenAendern(l);
        _k._meldung(sprache::tr("{0} Lesezeichen geändert", {geaendert}));
    } else if (aktion == u"duplikate" || aktion == u"pruefen") {
        const QFuture<QList<LesezeichenZeile>> zF = _zeichenZeilen().future();
        const QList<LesezeichenZeile> zeilen = co_await zukunft::warten(zF);
        const QFuture<QList<LesezeichenPtr>> lF = neuLesen();
        QList<LesezeichenPtr> l = co_await zukunft::warten(lF);
        // Lines and bookmarks come from two reads with a wait between them. The indices found in
        // one are used in the other, so different lengths end the command.
        if (!selbst || l.size() != zeilen.size())
            co_return;
        // Indices of the bookmarks to remove. Duplicates go without a question, orphaned ones
        // after the user agrees.
        QList<int> weg;
        if (aktion == u"duplikate") {
            weg = lw::lesezeichenDuplikate(zeilen);
            if (weg.isEmpty()) {
                _k._meldung(sprache::tr("Keine doppelten Lesezeichen gefunden"));
                co_return;
            }
        } else {
            // Items that lead to no page by design (a web address, a
            // heading over its children) point to no deleted page.
            weg = lesezeichen_bearbeitung::verwaiste(l, _k._b().eintraege());
            // Names at most 12 titles so that the dialog stays small; the number in its text is
            // still the full one, such as 30.
            QStringList titel;
            for (const int i : std::as_const(weg))
                if (titel.size() < 12)
                    titel.append(QStringLiteral("• ") + sprache::einzeilig(sprache::kurzerName(zeilen[i].titel)));
            if (weg.isEmpty()) {
                _k._meldung(sprache::tr("Alle {0} Lesezeichen zeigen auf eine Seite", {l.size()}));
                co_return;
            }
            const QFuture<bool> f = frage_dialog::fragen(
                _k.dialogEltern(),
                {sprache::tr("Lesezeichen prüfen"),
                 sprache::tr("{0} Lesezeichen zeigen auf gelöschte Seiten:\n{1}\n\nDiese Lesezeichen entfernen?",
                             {weg.size(), titel.join(QLatin1Char('\n'))}),
                 sprache::tr("Entfernen"), QStringLiteral("pruefen_entfernen"), QStringLiteral("pruefen_dialog")});
            const bool ja = co_await zukunft::warten(f);
            if (!selbst || !ja)
                co_return;
        }
        // Goes from the back, so that a removal does not shift the indices still to come: for 1
        // and 3, taking out 1 first would move 3 to 2. This needs the indices in ascending order.
        for (qsizetype i = weg.size() - 1; i >= 0; --i)
            l.removeAt(weg[i]);
        _lesezeichenAendern(l);
        _k._meldung(aktion == u"duplikate" ? sprache::tr("{0} doppelte Lesezeichen entfernt", {weg.size()})
                                           : sprache::tr("{0} Lesezeichen entfernt", {weg.size()}));
    } else if (aktion == u"verzeichnis") {
        const QFuture<void> f = _verzeichnisErstellen().future();
        co_await zukunft::warten(f);
    } else if (aktion == u"seiten_sortieren") {
        const QFuture<void> f = _seitenNachLesezeichenSortieren().future();
        co_await zukunft::warten(f);
    }
}

// Sets the outline as sheets of text with links and puts them before the first page. The layout
// gives lines with a sheet and a position, measured from the top; the step below turns them into
// page texts and link areas.
zukunft::Ablauf<void> EditorLesezeichen::_verzeichnisErstellen() {
    if (!_k._aendernErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    // Shares ownership of the model, and the step below holds its own copy, so the model lives as
    // long as the work on it.
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    const QFuture<Inhalt> inhaltF = lesezeichen_bearbeitung::inhalt(*b);
    const Inhalt inhalt = co_await zukunft::warten(inhaltF);
    if (!selbst)
        co_return;
    const QList<LesezeichenZeile> zeilen = zeilenVon(inhalt);
    if (zeilen.isEmpty()) {
        _k._meldung(sprache::tr("Keine Lesezeichen und keine Überschriften im Dokument"));
        co_return;
    }
    const QFuture<std::optional<QString>> f =
        eingabe_dialoge::zeileErfragen(_k.dialogEltern(), sprache::tr("Inhaltsverzeichnis erstellen"),
                                       sprache::tr("Inhaltsverzeichnis"));
    const std::optional<QString> ueberschrift = co_await zukunft::warten(f);
    // An empty heading is allowed and gives sheets without one; only a missing answer ends the
    // command.
    if (!selbst || !ueberschrift || !_k.dialogEltern()->isVisible())
        co_return;
    // Filled inside the busy step and read again for the message after it, hence shared by both.
    auto satz = std::make_shared<VerzeichnisSatz>();
    const QFuture<bool> lauf = _k._ausfuehren([b, zeilen, satz, kopf = ueberschrift->trimmed()]() -> QFuture<void> {
        // The new sheets take the size of the document's first page.
        const double w = b->eintraege().first()->seite->breite();
        const double h = b->eintraege().first()->seite->hoehe();
        *satz = lw::verzeichnisSetzen(zeilen, h);
        // One list per sheet, so that a line's sheet number can be used as the index.
        QList<QList<SeitenTextPtr>> texte(satz->blaetter);
        QList<QList<AnmerkungPtr>> links(satz->blaetter);
        if (!kopf.isEmpty())
            texte[0].append(std::make_shared<const SeitenText>(
                SeitenText{{}, {}, 0xFF000000, 0.75, PdfPunkt{lw::verzeichnisRand, h - lw::verzeichnisRand}, kopf, 18, 0xFF000000,
                           QStringLiteral("Helvetica-Bold")}));
        const double r = w - lw::verzeichnisRand;
        for (const VerzeichnisZeile& z : satz->zeilen) {
            // The sheets go in front and push the pages back: page 5 is page 7 after two sheets.
            // The link below uses the same shifted number.
            const QString nummer = QString::number(z.seite.value_or(0) + satz->blaetter);
            // Sets the number flush with the right margin. Helvetica's digits are 0.556 of the
            // font size wide, in bold too, so "12" at size 11 takes about 12.2 points.
            const double xN = r - nummer.size() * 11 * 0.556;
            // Estimates how many characters fit before the number, at 5.5 points each and with a
            // gap of 12: from 60 to 500 that is 428 / 5.5, so 77. It does not go below 4, which
            // keeps the cut below valid on narrow pages.
            const int m = std::max(4, static_cast<int>((xN - z.x - 12) / 5.5));
            // A title that is too long loses its end to an ellipsis and then has exactly m
            // characters.
            const QString titel = z.titel.size() > m ? z.titel.left(m - 1) + QChar(0x2026) : z.titel;
            const QString schrift = z.fett ? QStringLiteral("Helvetica-Bold") : QStringLiteral("Helvetica");
            // PDF heights count from the bottom, the layout's from the top: 100 on a page 842 high
            // becomes 742.
            texte[z.blatt].append(std::make_shared<const SeitenText>(
                SeitenText{{}, {}, 0xFF000000, 0.75, PdfPunkt{z.x, h - z.y}, titel, 11, 0xFF000000, schrift}));
            texte[z.blatt].append(std::make_shared<const SeitenText>(
                SeitenText{{}, {}, 0xFF000000, 0.75, PdfPunkt{xN, h - z.y}, nummer, 11, 0xFF000000, schrift}));
            // The link covers the whole line between the margins, not just the text. It is one
            // line spacing high and reaches 3 points above the baseline.
            links[z.blatt].append(Anmerkung::neu({.art = AnmerkungsArt::link,
                                                  .punkte = {{lw::verzeichnisRand, h - z.y + 3},
                                                             {r, h - z.y - lw::verzeichnisZeilenAbstand + 3}},
                                                  .farbe = 0xFFD32F2F,
                                                  .breite = 2,
                                                  .text = QStringLiteral("seite:") + nummer}));
        }
        return seiten_bearbeitung::blaetterVoranstellen(*b, texte, links, sprache::tr("Inhaltsverzeichnis"), w, h);
    });
    const bool erfolg = co_await zukunft::warten(lauf);
    if (!selbst || !erfolg)
        co_return;
    // The new sheets have moved the old pages back, so a selection made before them is dropped.
    _k._zustand([this] { _k.seitenAuswahl().clear(); });
    _k.steuerung().benachrichtigen();
    // The reading view is brought up to date before the message, so that the message appears when
    // the sheets can be seen.
    if (_k.modus() == EditorModus::lesen) {
        const QFuture<void> a = _k._ansichtAktualisieren();
        co_await zukunft::warten(a);
        if (!selbst)
            co_return;
    }
    _k._meldung(sprache::trn("Inhaltsverzeichnis mit {0} Einträgen auf {1} Seite eingefügt|Inhaltsverzeichnis mit {0} Einträgen auf {1} Seiten eingefügt",
                             satz->blaetter, {satz->zeilen.size(), satz->blaetter}));
}

// Puts the pages in the order of the outermost bookmarks. The order is worked out first and the
// document touched only if it differs from the present one.
zukunft::Ablauf<void> EditorLesezeichen::_seitenNachLesezeichenSortieren() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<QList<LesezeichenZeile>> zF = _zeichenZeilen().future();
    const QList<LesezeichenZeile> zeilen = co_await zukunft::warten(zF);
    if (!selbst)
        co_return;
    QList<int> indizes;
    // Deeper levels and bookmarks without a page do not take part. Outermost bookmarks on pages 5,
    // 1 and 9 give the indices 4, 0 and 8.
    for (const LesezeichenZeile& z : zeilen)
        if (z.ebene == 0 && z.seite)
            indizes.append(*z.seite - 1);
    const int n = _k._b().seitenzahl();
    const QList<int> reihenfolge = lw::seitenNachLesezeichen(indizes, n);
    // The order is unchanged if each place holds its own index, as in 0, 1, 2. Then the command
    // ends with a message and no change is recorded.
    bool gleich = true;
    for (int i = 0; i < reihenfolge.size(); ++i)
        gleich = gleich && reihenfolge[i] == i;
    if (gleich) {
        _k._meldung(sprache::tr("Die Seiten stehen schon in der Reihenfolge der Lesezeichen"));
        co_return;
    }
    // When the change fails, the message of success must not appear.
    if (zukunft::gescheitert(_k._aendern([&] { seiten_bearbeitung::umordnen(_k._b(), reihenfolge); })))
        co_return;
    _k._meldung(sprache::tr("Seiten nach den Lesezeichen geordnet, Rückgängig ist möglich"));
}

}  // namespace velmor
