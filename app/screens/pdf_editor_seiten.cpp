// The page organiser's changes of the page list. The model's
// operations come from the editor's service table; one that the system does
// not offer yet is refused with a message and changes nothing. Also the
// menu of a thumbnail in the side panel, which runs page commands on its page.
#include "screens/pdf_editor.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "kern/einstellungen.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/zukunft.h"
#include "screens/editor/dienste.h"
#include "widgets/datei_dialoge.h"
#include "widgets/schuetzen_dialoge.h"
#include "widgets/seiten_bereich_dialog.h"
#include "widgets/text_kontextmenue.h"
#include "widgets/werkzeug_dialoge.h"

#include <QCoreApplication>
#include <QMenu>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace velmor {

namespace {

// The marks are kept as a list but the page services take a set, so a repeated index collapses and
// the order is lost.
QSet<int> alsMenge(const QList<int>& liste) { return QSet<int>(liste.cbegin(), liste.cend()); }

constexpr double punkteJeMm = 72.0 / 25.4;

// Page indexes are zero-based: a count of 3 gives {0, 1, 2}, and a count of 0 gives an empty set.
QSet<int> alleSeiten(int anzahl) {
    QSet<int> alle;
    for (int i = 0; i < anzahl; ++i)
        alle.insert(i);
    return alle;
}

}  // namespace

// With nothing marked this returns before the service check, so no message appears. The last
// argument passed to the service is the half-turn flag, which _bereichAnwenden sets when a half
// turn was chosen.
void PdfEditor::_markierteDrehen(bool imUhrzeigersinn) {
    if (_seitenAuswahl.isEmpty())
        return;
    // A reference to the table entry is enough here because the call happens before the method
    // returns. The methods that first wait for a dialog copy the entry instead.
    const auto& drehen = pdfEditorDienste().drehen;
    if (!_verfuegbar(bool(drehen), sprache::tr("Das Drehen von Seiten ist noch nicht verfügbar")))
        return;
    // The marks stay on the turned pages.
    _aendern([&] { drehen(_b(), alsMenge(_seitenAuswahl), imUhrzeigersinn, false); });
}

// Turns a single page whatever is marked, and leaves the marks alone. The index is checked again
// here because the thumbnail menu stores it and runs the command later, when the page count may
// have shrunk.
void PdfEditor::_seiteDrehen(int index, bool imUhrzeigersinn) {
    if (index < 0 || index >= _b().seitenzahl())
        return;
    const auto& drehen = pdfEditorDienste().drehen;
    if (!_verfuegbar(bool(drehen), sprache::tr("Das Drehen von Seiten ist noch nicht verfügbar")))
        return;
    _aendern([&] { drehen(_b(), {index}, imUhrzeigersinn, false); });
}

// An empty name switches all layers at once, a given one just that layer. The model is changed
// first, so that the refresh that follows works from the new visibility.
QFuture<void> PdfEditor::_ebeneUmschalten(const std::optional<QString>& name, bool sichtbar) {
    _zustand([&] {
        if (name)
            _b().ebeneSetzen(*name, sichtbar);
        else
            _b().alleEbenenSetzen(sichtbar);
    });
    // In the reading mode the caller gets the future of the refresh and can wait for the new
    // picture; in the other modes nothing is refreshed here and the future is already finished.
    if (_modus == EditorModus::lesen)
        return _ansichtAktualisieren();
    return zukunft::fertig();
}

// Builds the menu from a table of entries, filtered by rights, busy state and preview level, and
// shows it without blocking. The index is zero-based, while the current page and the viewer count
// from 1, hence the + 1 below.
void PdfEditor::_seitenMenue(int index, const QPoint& fenster) {
    if (index < 0 || index >= _b().seitenzahl())
        return;
    // The pressed page becomes the current one: the commands below act on it.
    _zustand([&] { _aktuelleSeite = index + 1; });
    // A viewer that is not ready is left alone; the current page has been set above in either
    // case.
    if (_viewer->istBereit())
        _viewer->zuSeite(index + 1);
    // Rights and busy state are read once, while the menu is built. Without them the changing
    // entries are left out rather than greyed, and the separator between them goes with them.
    const bool aendern = _b().rechte().aendern && !beschaeftigt();
    // The stored level is clamped before the narrowing cast, so a value outside the range cannot
    // overflow or hide both entries: 9 counts as 4 and leaves just the smaller entry, -2 counts as
    // 0 and leaves just the larger one.
    const int stufe = static_cast<int>(std::clamp<qint64>(Einstellungen::instanz().vorschauStufe, 0, 4));
    struct Eintrag {
        const char* id;
        const char* text;
        bool gezeigt;
        // Receives the editor as an argument instead of capturing this, so that the caller can
        // check that it still exists right before the call.
        std::function<void(PdfEditor&)> aktion;
    };
    // A null id stands for a separator; the menu draws none first, last or
    // twice in a row.
    const QList<Eintrag> eintraege = {
        {"links", "Links drehen", aendern, [index](PdfEditor& e) { e._seiteDrehen(index, false); }},
        {"rechts", "Rechts drehen", aendern, [index](PdfEditor& e) { e._seiteDrehen(index, true); }},
        {"zuschneiden", "Seite zuschneiden …", aendern, [](PdfEditor& e) { e._zuschneiden(); }},
        {"groesse", "Seitengröße ändern …", aendern, [](PdfEditor& e) { e._groesseAendern(); }},
        {nullptr, nullptr, aendern, {}},
        {"bereich_loeschen", "Seiten löschen …", aendern,
         [](PdfEditor& e) { e._seitenBereich(BereichsAktion::loeschen); }},
        {"bereich_drehen", "Seiten drehen …", aendern, [](PdfEditor& e) { e._seitenBereich(BereichsAktion::drehen); }},
        {nullptr, nullptr, true, {}},
        {"auswaehlen", "Seiten auswählen …", true, [](PdfEditor& e) { e._seitenBereich(BereichsAktion::auswaehlen); }},
        {"neuer_stempel", "Neuer Stempel aus Seite …", true, [index](PdfEditor& e) { e.kontext()._stempelAusSeite(index); }},
        {nullptr, nullptr, true, {}},
        {"groesser", "Vorschau vergrößern", stufe < 4, [](PdfEditor& e) { e.kontext()._vorschauAendern(1); }},
        {"kleiner", "Vorschau verkleinern", stufe > 0, [](PdfEditor& e) { e.kontext()._vorschauAendern(-1); }},
        {nullptr, nullptr, true, {}},
        {"drucken", "Drucken …", true, [](PdfEditor& e) { e.kontext()._drucken(); }},
    };
    auto* menue = new QMenu(this);
    menue->setObjectName(QStringLiteral("seitenmenue"));
    // popup() returns at once and nobody else deletes the menu, so it deletes itself when closed.
    // Otherwise each opening would leave another one behind as a child of the editor.
    menue->setAttribute(Qt::WA_DeleteOnClose);
    // Guards the delayed commands: the pointer turns null when the editor is destroyed.
    QPointer<PdfEditor> selbst(this);
    for (const Eintrag& e : eintraege) {
        if (!e.gezeigt)
            continue;
        if (!e.id) {
            // A separator is added only after a real entry. Without the right to change, the first
            // visible table row is a separator; the menu is still empty then, so the row is
            // skipped and the menu starts with the page selection.
            if (!menue->actions().isEmpty() && !menue->actions().last()->isSeparator())
                menue->addSeparator();
            continue;
        }
        QString text = sprache::tr(e.text);
        // Qt shows the text after a tab in the shortcut column. This is display only: no shortcut
        // is registered on the action.
        if (qstrcmp(e.id, "drucken") == 0)
            text += QLatin1Char('\t') + text_kontextmenue::strg(QStringLiteral("P"));
        QAction* a = menue->addAction(text);
        a->setObjectName(QStringLiteral("seitenmenue_") + QLatin1String(e.id));
        // Run once the menu has gone, so that a dialog opens over the window.
        connect(a, &QAction::triggered, this, [selbst, aktion = e.aktion] {
            // The timer has the editor as its context and the lambda holds its own copy of the
            // action, since the table is local and gone by the time an entry is chosen.
            QTimer::singleShot(0, selbst, [selbst, aktion] {
                // A zero timer fires in a later turn of the event loop, and by then the editor can
                // be gone or closing.
                if (selbst && !selbst->_endet)
                    aktion(*selbst);
            });
        });
    }
    // Handles a separator whose following entries were all filtered out, which the check inside
    // the loop cannot know yet.
    if (!menue->actions().isEmpty() && menue->actions().last()->isSeparator())
        menue->removeAction(menue->actions().last());
    // The position arrives in window coordinates, but popup() expects screen coordinates.
    menue->popup(window()->mapToGlobal(fenster));
}

// Both positions are zero-based and must exist. A drop on the page's own place is ignored, so it
// causes no change of the document.
void PdfEditor::_seiteVerschieben(int von, int nach) {
    const int anzahl = _b().seitenzahl();
    if (von == nach || von < 0 || von >= anzahl || nach < 0 || nach >= anzahl)
        return;
    const auto& verschieben = pdfEditorDienste().verschieben;
    if (!_verfuegbar(bool(verschieben), sprache::tr("Das Verschieben von Seiten ist noch nicht verfügbar")))
        return;
    // The marks are indexes, not pages. After page 0 has moved behind page 1, a mark on index 1
    // would point at a different page, so the marks are cleared in the same step as the move.
    _aendern([&] {
        verschieben(_b(), von, nach);
        _seitenAuswahl.clear();
    });
}

// Deletes the marked pages, but never the whole document: of 5 pages, 4 marked ones can go, while
// 5 are refused with a message.
void PdfEditor::_loeschen() {
    if (_seitenAuswahl.isEmpty())
        return;
    const auto& loeschen = pdfEditorDienste().loeschen;
    if (!_verfuegbar(bool(loeschen), sprache::tr("Das Löschen von Seiten ist noch nicht verfügbar")))
        return;
    // Taken before the deletion, because the marks are cleared there and the closing message still
    // needs the number.
    const int zahl = static_cast<int>(_seitenAuswahl.size());
    if (zahl >= _b().seitenzahl()) {
        _meldung(sprache::tr("Mindestens eine Seite muss bleiben"));
        return;
    }
    // The marks are cleared together with the deletion, as their indexes would otherwise name the
    // pages that moved up, or none at all.
    _aendern([&] {
        loeschen(_b(), alsMenge(_seitenAuswahl));
        _seitenAuswahl.clear();
    });
    _meldung(sprache::tr("{0} Seite(n) gelöscht", {zahl}));
}

// Opens the range dialog and hands its choice to _bereichAnwenden. A cancelled dialog or an empty
// choice ends without a change or message.
QFuture<void> PdfEditor::_seitenBereich(BereichsAktion aktion) {
    // Marks only count where the user sees them.
    const QSet<int> markiert = _modus == EditorModus::seiten ? alsMenge(_seitenAuswahl) : QSet<int>{};
    auto bearbeitung = _bearbeitung;
    // Gives the dialog a page's width and height on demand. It captures the model instead of the
    // editor, and answers {0, 0} for an index outside the current pages rather than reading past
    // the list.
    const SeitenGroesse groesse = [bearbeitung](int i) -> std::pair<double, double> {
        if (i < 0 || i >= bearbeitung->seitenzahl())
            return {0, 0};
        const QuellSeite& s = *bearbeitung->eintraege()[i]->seite;
        return {s.breite(), s.hoehe()};
    };
    QPointer<PdfEditor> selbst(this);
    // With the editor as context the continuation runs in its thread and is dropped if the editor
    // is destroyed first.
    return seiten_bereich_dialog::seitenBereichDialog(this, aktion, _seitenIndex(), groesse, markiert, _b().seitenzahl())
        .then(this, [selbst, aktion](std::optional<BereichsWahl> wahl) {
            if (selbst && wahl && !wahl->seiten.isEmpty())
                selbst->_bereichAnwenden(aktion, *wahl);
        });
}

// Carries out a confirmed range choice. The page set comes from the dialog and can differ from the
// marks; choosing pages replaces the marks, turning keeps them and deleting clears them.
void PdfEditor::_bereichAnwenden(BereichsAktion aktion, const BereichsWahl& wahl) {
    const int zahl = static_cast<int>(wahl.seiten.size());
    switch (aktion) {
    case BereichsAktion::auswaehlen: {
        // A QSet has no defined order, so the indexes are sorted before they become the new marks:
        // {4, 0, 2} is stored as 0, 2, 4.
        QList<int> neu(wahl.seiten.cbegin(), wahl.seiten.cend());
        std::sort(neu.begin(), neu.end());
        _zustand([&] { _seitenAuswahl = neu; });
        _meldung(sprache::tr("{0} Seite(n) markiert", {zahl}));
        return;
    }
    case BereichsAktion::drehen: {
        const auto& drehen = pdfEditorDienste().drehen;
        if (!_verfuegbar(bool(drehen), sprache::tr("Das Drehen von Seiten ist noch nicht verfügbar")))
            return;
        // A left turn passes false and false. A half turn passes true for clockwise as well as for
        // the half-turn flag, since it differs from left.
        _aendern([&] {
            drehen(_b(), wahl.seiten, wahl.richtung != DrehRichtung::links, wahl.richtung == DrehRichtung::halb);
        });
        _meldung(sprache::tr("{0} Seite(n) gedreht", {zahl}));
        return;
    }
    case BereichsAktion::loeschen: {
        const auto& loeschen = pdfEditorDienste().loeschen;
        if (!_verfuegbar(bool(loeschen), sprache::tr("Das Löschen von Seiten ist noch nicht verfügbar")))
            return;
        // The dialog already refuses this; the document may have changed
        // while it was open.
        if (zahl >= _b().seitenzahl()) {
            _meldung(sprache::tr("Mindestens eine Seite muss bleiben"));
            return;
        }
        _aendern([&] {
            loeschen(_b(), wahl.seiten);
            _seitenAuswahl.clear();
        });
        _meldung(sprache::tr("{0} Seite(n) gelöscht", {zahl}));
        return;
    }
    }
}

// Splits the target pages into a grid of pieces after asking in a dialog. The returned future ends
// when the whole chain has ended, or at once if the service is missing.
QFuture<void> PdfEditor::_aufteilen() {
    // A copy, because the call comes after the dialog has closed, long after this method has
    // returned.
    const auto aufteilen = pdfEditorDienste().aufteilen;
    if (!_verfuegbar(bool(aufteilen), sprache::tr("Das Aufteilen von Seiten ist noch nicht verfügbar")))
        return zukunft::fertig();
    // The pages are fixed before the dialog opens, so the split applies to the same number of
    // pages that the dialog was given.
    const QSet<int> seiten = alsMenge(_zielSeiten());
    QPointer<PdfEditor> selbst(this);
    auto bearbeitung = _bearbeitung;
    // The content outside each piece is cut out by the redaction pass.
    return schuetzen_dialoge::aufteilenDialog(this, static_cast<int>(seiten.size()), true)
        .then(this,
              [selbst, bearbeitung, seiten, aufteilen](std::optional<AufteilWahl> wahl) -> QFuture<void> {
                  if (!selbst || !wahl)
                      return zukunft::fertig();
                  // Pieces per page, for the message: 2 columns and 3 rows give 6.
                  const int teile = wahl->spalten * wahl->zeilen;
                  return selbst
                      ->_ausfuehren([=]() -> QFuture<void> {
                          // The application object serves as context, so this step runs in the
                          // main thread and does not depend on the editor; that is why the editor
                          // is checked again inside.
                          return aufteilen(bearbeitung, seiten, wahl->spalten, wahl->zeilen, wahl->entfernen)
                              .then(QCoreApplication::instance(), [selbst, zahl = seiten.size(), teile] {
                                  if (!selbst)
                                      return;
                                  // The pages are there already: announce them.
                                  selbst->_aendern([&] { selbst->_seitenAuswahl.clear(); });
                                  selbst->_meldung(
                                      sprache::tr("{0} Seite(n) in je {1} Teile aufgeteilt", {zahl, teile}));
                              });
                      })
                      .then([](bool) {});
              })
        .unwrap();
}

// Builds the size choices for the normalise dialog, in points. Without pages, the two entries
// derived from the document are left out and the fixed formats remain.
QList<NormalGroesse> PdfEditor::normalGroessen(const QList<std::pair<double, double>>& seiten) {
    QList<NormalGroesse> liste;
    if (!seiten.isEmpty()) {
        liste.append({sprache::tr("Wie die erste Seite"), seiten.first().first, seiten.first().second});
        // The earlier page wins a tie.
        std::pair<double, double> groesste = seiten.first();
        // Sizes are compared by area. With 612 x 792 (484,704) first and 595 x 842 (500,990)
        // second, the second wins; a landscape 842 x 595 after it has the same area and changes
        // nothing.
        for (const auto& g : seiten)
            if (g.first * g.second > groesste.first * groesste.second)
                groesste = g;
        liste.append({sprache::tr("Wie die größte Seite"), groesste.first, groesste.second});
    }
    liste.append({QStringLiteral("A4"), 595.28, 841.89});
    liste.append({QStringLiteral("A3"), 841.89, 1190.55});
    liste.append({QStringLiteral("Letter"), 612, 792});
    return liste;
}

// Collects the size of each page for the dialog's suggestions, then lets the service bring the
// pages to the chosen size and reports how many it changed.
QFuture<void> PdfEditor::_normalisieren() {
    const auto normalisieren = pdfEditorDienste().normalisieren;
    if (!_verfuegbar(bool(normalisieren), sprache::tr("Das Normalisieren von Seiten ist noch nicht verfügbar")))
        return zukunft::fertig();
    QList<std::pair<double, double>> groessen;
    for (const SeitenEintragPtr& e : _b().eintraege())
        groessen.append({e->seite->breite(), e->seite->hoehe()});
    QPointer<PdfEditor> selbst(this);
    auto bearbeitung = _bearbeitung;
    return schuetzen_dialoge::normalisierenDialog(this, normalGroessen(groessen))
        .then(this,
              [selbst, bearbeitung, normalisieren](std::optional<NormalWahl> wahl) -> QFuture<void> {
                  if (!selbst || !wahl)
                      return zukunft::fertig();
                  return selbst
                      ->_ausfuehren([=]() -> QFuture<void> {
                          return normalisieren(bearbeitung, wahl->breite, wahl->hoehe, wahl->lageBeibehalten)
                              .then(QCoreApplication::instance(), [selbst](int zahl) {
                                  if (!selbst)
                                      return;
                                  // The service has already changed the model, so the change
                                  // itself is empty; the call is there for what _aendern does
                                  // around a change. It is made even when the count is 0.
                                  selbst->_aendern([] {});
                                  selbst->_meldung(zahl == 0 ? sprache::tr("Alle Seiten haben schon diese Größe")
                                                             : sprache::tr("{0} Seite(n) angepasst", {zahl}));
                              });
                      })
                      .then([](bool) {});
              })
        .unwrap();
}

// Names for the dialogs which pages a command will act on: the number of marked pages in the page
// mode, otherwise the current page counted from 1.
QString PdfEditor::_umfangText() const {
    const QList<int> ziel = _zielSeiten();
    if (_modus == EditorModus::seiten && !_seitenAuswahl.isEmpty())
        return sprache::tr("{0} markierte Seite(n)", {static_cast<int>(ziel.size())});
    return sprache::tr("Seite {0}", {_seitenIndex() + 1});
}

// The dialog works in millimetres and the model in points, so sizes are converted on the way in
// and back on the way out. The check for an empty document must come before the current page is
// read.
QFuture<void> PdfEditor::_groesseAendern() {
    const auto groesseAendern = pdfEditorDienste().groesseAendern;
    if (!_verfuegbar(bool(groesseAendern), sprache::tr("Das Ändern der Seitengröße ist noch nicht verfügbar")) ||
        _b().seitenzahl() == 0)
        return zukunft::fertig();
    const QuellSeite& aktuell = *_b().eintraege()[_seitenIndex()]->seite;
    QPointer<PdfEditor> selbst(this);
    auto bearbeitung = _bearbeitung;
    return werkzeug_dialoge::groesseDialog(this, _umfangText(), aktuell.breite() / punkteJeMm,
                                           aktuell.hoehe() / punkteJeMm)
        .then(this,
              [selbst, bearbeitung, groesseAendern](std::optional<GroessenWahl> wahl) -> QFuture<void> {
                  if (!selbst || !wahl)
                      return zukunft::fertig();
                  // Worked out after the dialog has closed, so that the page count and the marks
                  // are those of the document as it is now.
                  const QSet<int> seiten =
                      wahl->alle ? alleSeiten(bearbeitung->seitenzahl()) : alsMenge(selbst->_zielSeiten());
                  return selbst
                      ->_ausfuehren([=]() -> QFuture<void> {
                          return groesseAendern(bearbeitung, seiten, wahl->breiteMm * punkteJeMm,
                                                wahl->hoeheMm * punkteJeMm, wahl->skalieren, wahl->ausrichtungX,
                                                wahl->ausrichtungY)
                              .then(QCoreApplication::instance(), [selbst, zahl = seiten.size()] {
                                  if (!selbst)
                                      return;
                                  selbst->_aendern([] {});
                                  selbst->_meldung(sprache::tr("Größe von {0} Seite(n) geändert", {zahl}));
                              });
                      })
                      .then([](bool) {});
              })
        .unwrap();
}

// Same course as _groesseAendern, but the dialog yields margins. The automatic choice and the
// margins are both handed over, and the service decides between them.
QFuture<void> PdfEditor::_zuschneiden() {
    const auto zuschneiden = pdfEditorDienste().zuschneiden;
    if (!_verfuegbar(bool(zuschneiden), sprache::tr("Das Zuschneiden von Seiten ist noch nicht verfügbar")) ||
        _b().seitenzahl() == 0)
        return zukunft::fertig();
    QPointer<PdfEditor> selbst(this);
    auto bearbeitung = _bearbeitung;
    return werkzeug_dialoge::zuschnittDialog(this, _umfangText())
        .then(this,
              [selbst, bearbeitung, zuschneiden](std::optional<ZuschnittWahl> wahl) -> QFuture<void> {
                  if (!selbst || !wahl)
                      return zukunft::fertig();
                  const QSet<int> seiten =
                      wahl->alle ? alleSeiten(bearbeitung->seitenzahl()) : alsMenge(selbst->_zielSeiten());
                  // Order left, top, right, bottom, converted from millimetres to points: a margin
                  // of 10 mm becomes about 28.35.
                  const SeitenRand rand{wahl->links * punkteJeMm, wahl->oben * punkteJeMm,
                                        wahl->rechts * punkteJeMm, wahl->unten * punkteJeMm};
                  return selbst
                      ->_ausfuehren([=]() -> QFuture<void> {
                          return zuschneiden(bearbeitung, seiten, wahl->automatisch, rand)
                              .then(QCoreApplication::instance(), [selbst, zahl = seiten.size()] {
                                  if (!selbst)
                                      return;
                                  selbst->_aendern([] {});
                                  // Pages left as they were (nothing drawn,
                                  // a box too small) count as chosen.
                                  selbst->_meldung(sprache::tr("{0} Seite(n) zugeschnitten", {zahl}));
                              });
                      })
                      .then([](bool) {});
              })
        .unwrap();
}

// Saves the marked pages as a PDF of their own. The editor's document and the marks are not
// touched, so there is no call of _aendern.
QFuture<void> PdfEditor::_extrahieren() {
    if (_seitenAuswahl.isEmpty() || beschaeftigt())
        return zukunft::fertig();
    const auto extrahieren = pdfEditorDienste().extrahieren;
    if (!_verfuegbar(bool(extrahieren), sprache::tr("Das Extrahieren von Seiten ist noch nicht verfügbar")))
        return zukunft::fertig();
    // Pages and file name are fixed now; later changes of the marks do not affect the running
    // export.
    const QSet<int> seiten = alsMenge(_seitenAuswahl);
    const QString name = datei_dialoge::dateinameMitZusatz(_b().name(), sprache::tr("Auszug"));
    QPointer<PdfEditor> selbst(this);
    auto bearbeitung = _bearbeitung;
    return _ausfuehren([=]() -> QFuture<void> {
               // The save step returns a future itself, so unwrap() is needed for the last step to
               // receive the path instead of a future.
               return extrahieren(bearbeitung, seiten)
                   .then(QCoreApplication::instance(),
                         [name](QByteArray daten) { return datei_dialoge::pdfSpeichern(daten, name); })
                   .unwrap()
                   .then(QCoreApplication::instance(), [selbst, zahl = seiten.size()](std::optional<QString> pfad) {
                       // No path means that nothing was saved, for instance after a cancelled file
                       // dialog, and then no success is announced.
                       if (pfad && selbst)
                           selbst->_meldung(sprache::tr("{0} Seite(n) als neues PDF gespeichert", {zahl}));
                   });
           })
        .then([](bool) {});
}

}  // namespace velmor
