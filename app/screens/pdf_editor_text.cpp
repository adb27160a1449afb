// Editing the page text from the editor: a tap with the text tool opens the
// in-place editor on the text there, its "Mehr …" the full dialog, and
// search and replace changes the text of every page. Every change is
// stored in the edit model and written by its save pipeline.
#include "screens/pdf_editor.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "data/seitentext/schriften_pdfium.h"
#include "data/seitentext/text_objekt_pdfium.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_antwort.h"
#include "widgets/text_auf_seite.h"
#include "widgets/text_dialoge.h"

#include <QLineEdit>
#include <QPromise>

namespace velmor {

namespace {

// Rounds of renewing the rendering before a command gives up waiting.
constexpr int k_renderRunden = 4;

}  // namespace

// Calls weiter(true) once the viewer shows a rendering with all stored changes, or weiter(false)
// when the rounds run out or the editor is gone. If everything is current the call happens at
// once, before this method returns. After each wait all checks run again, because something may
// have changed meanwhile.
void PdfEditor::_wennAnsichtAktuell(std::function<void(bool)> weiter, int runde) {
    QPointer<PdfEditor> selbst(this);
    // Reports false when the editor no longer exists, instead of staying silent: the callers
    // finish their promises in this callback.
    auto nochmal = [selbst, weiter, runde] {
        if (selbst)
            selbst->_wennAnsichtAktuell(weiter, runde + 1);
        else
            weiter(false);
    };
    // With the limit of 4, a call with runde 5 gives up. Without a limit, a document that keeps
    // changing could hold the command for ever.
    if (runde > k_renderRunden) {
        weiter(false);
        return;
    }
    // A running rendering is awaited first instead of starting a second one; the next round then
    // decides whether its result is recent enough.
    if (!_laufenderRender.isFinished()) {
        zukunft::wennFertig(nullptr, _laufenderRender, [nochmal](QFuture<void>) { nochmal(); });
        return;
    }
    if (!_ansichtAktuell()) {
        zukunft::wennFertig(nullptr, _ansichtAktualisieren(), [nochmal](QFuture<void>) { nochmal(); });
        return;
    }
    const std::shared_ptr<AnsichtDokument> dokument = _viewer->istBereit() ? _viewer->dokument() : nullptr;
    // A ready viewer is not enough: its document must also come from the current source and still
    // be open, otherwise it shows an earlier state.
    if (dokument && _bereitQuelle == kontext()._quellName() && !dokument->istGeschlossen()) {
        weiter(true);
        return;
    }
    // The latest rendering is written; the viewer is still loading it.
    _nachBereit.append(nochmal);
}

// Looks up the text under the tap and opens the in-place editor there. The index is zero-based,
// the engine call counts from 1. The future ends when the lookup is done, not when the editing is.
QFuture<void> PdfEditor::_textAntippen(int index, PdfPunkt punkt) {
    auto fertig = std::make_shared<QPromise<void>>();
    fertig->start();
    QPointer<PdfEditor> selbst(this);
    // The text is read from the shown PDF: it must hold every change stored
    // so far, or the new change's old text would not be found again.
    _wennAnsichtAktuell([selbst, index, punkt, fertig](bool aktuell) {
        if (!selbst || !aktuell) {
            fertig->finish();
            return;
        }
        const std::shared_ptr<AnsichtDokument> dokument = selbst->_viewer->dokument();
        QFuture<std::optional<TextObjektInfo>> f =
            anmerkungen_schreiben::textObjektBei(dokument->nativerHandle(), index + 1, punkt);
        zukunft::wennFertig(nullptr, f, [selbst, index, fertig](QFuture<std::optional<TextObjektInfo>> f) {
            std::optional<TextObjektInfo> info;
            // A lookup that throws is treated like a tap without text: info stays empty and the
            // user gets the same message.
            try {
                info = f.result();
            } catch (...) {
            }
            fertig->finish();
            if (!selbst)
                return;
            if (!info) {
                selbst->_meldung(sprache::tr("Hier ist kein bearbeitbarer Text. Bei Scans gibt es nur ein Bild; mit "
                                             "\"Text\" eine neue Textanmerkung setzen."));
                return;
            }
            // A pending edit is applied before the next one opens.
            if (selbst->_textAufSeite)
                selbst->_textAufSeite->beenden(true);
            // Each opening gets a new number. _textAufSeiteBauen uses it to tell a late signal of
            // an earlier widget from one of the current edit.
            selbst->_zustand([&] {
                selbst->_textBearbeitung = TextBearbeitung{index, *info, ++selbst->_textZaehler};
            });
        });
    });
    return fertig->future();
}

TextAufSeite* PdfEditor::textAufSeite() const { return _textAufSeite; }

QString PdfEditor::_mitTextHinweis(const QString& meldung) const {
    return _textHinweis.isEmpty() ? meldung : meldung + QStringLiteral(" – ") + _textHinweis;
}

// Builds the in-place editor for the page being edited and returns null for any other page. Page
// numbers count from 1 and indexes from 0, so page 5 matches index 4.
TextAufSeite* PdfEditor::_textAufSeiteBauen(const AnsichtSeite& seite, QWidget* eltern) {
    if (!_textBearbeitung || _textBearbeitung->index != seite.nummer - 1)
        return nullptr;
    QPointer<PdfEditor> selbst(this);
    auto* editor = new TextAufSeite(
        seite, _textBearbeitung->info,
        [selbst](TextAenderungPtr a) {
            if (selbst)
                selbst->_textAufSeiteEnde(std::move(a));
        },
        [selbst](const QString& text) {
            if (selbst)
                selbst->_textImDialog(text);
        },
        eltern);
    const int zaehler = _textBearbeitung->zaehler;
    editor->setObjectName(QStringLiteral("text_auf_seite_") + QString::number(zaehler));
    // The typed text and the chosen format outlive the widget: the viewer
    // makes a page's layers anew for every new rendering, and the editor is
    // then built again.
    if (_textBearbeitung->entwurf)
        editor->entwurfSetzen(*_textBearbeitung->entwurf);
    // Connected after the draft has been restored, so restoring does not write it back. The number
    // guards against a widget of an earlier edit: if edit 7 sends a signal while edit 8 is open,
    // the draft of 8 stays as it is.
    connect(editor, &TextAufSeite::entwurfGeaendert, this, [selbst, zaehler, editor = QPointer<TextAufSeite>(editor)] {
        if (selbst && editor && selbst->_textBearbeitung && selbst->_textBearbeitung->zaehler == zaehler)
            selbst->_textBearbeitung->entwurf = editor->entwurf();
    });
    _textAufSeite = editor;
    return editor;
}

// Called back by the in-place editor when it ends; a null change means that there is nothing to
// apply. A second call finds no open edit and returns.
void PdfEditor::_textAufSeiteEnde(TextAenderungPtr aenderung) {
    if (!_textBearbeitung)
        return;
    // Read before the reset below, which discards the index.
    const int index = _textBearbeitung->index;
    _zustand([&] { _textBearbeitung.reset(); });
    if (_textAufSeite)
        _textAufSeite->deleteLater();
    if (aenderung)
        _textUebernehmen(index, std::move(aenderung));
}

// Moves an open edit into the full dialog, starting from the text typed so far. The in-place edit
// is closed first, so the two never hold the same text at once.
QFuture<void> PdfEditor::_textImDialog(const QString& text) {
    if (!_textBearbeitung)
        return zukunft::fertig();
    // A copy, as the open edit is reset on the next line while the dialog and its continuation
    // still need the index and the text info.
    const TextBearbeitung b = *_textBearbeitung;
    _zustand([&] { _textBearbeitung.reset(); });
    if (_textAufSeite)
        _textAufSeite->deleteLater();
    QPointer<PdfEditor> selbst(this);
    return formular_dialoge::textBearbeitenDialog(this, b.info, text)
        .then(this, [selbst, b](TextAenderungPtr a) {
            if (!selbst || !a)
                return;
            // The paragraph's present alignment, recognised from its line rectangles, is what the
            // dialog's choice is measured against. Without paragraph lines on both sides, left is
            // assumed.
            TextAusrichtung erkannt = TextAusrichtung::links;
            if (b.info.absatzZeilen && a->absatzZeilen) {
                QList<PdfRechteck> rechtecke;
                for (const TextZeile& z : *b.info.absatzZeilen)
                    rechtecke << z.rechteck;
                erkannt = text_aenderung::ausrichtungErkennen(rechtecke);
            }
            // A confirmed dialog that alters nothing is dropped here, so it creates no change in
            // the model.
            if (!text_aenderung::aendertEtwas(*a, erkannt))
                return;
            selbst->_textUebernehmen(b.index, a);
        });
}

// Asks the engine for the font the change would be written with, which also tests whether it can
// be applied at all, and stores it only after that. Without an open document in the viewer the
// change is not stored.
QFuture<void> PdfEditor::_textUebernehmen(int index, TextAenderungPtr aenderung) {
    const std::shared_ptr<AnsichtDokument> dokument = _viewer->istBereit() ? _viewer->dokument() : nullptr;
    if (!dokument || dokument->istGeschlossen())
        return zukunft::fertig();
    QPointer<PdfEditor> selbst(this);
    QFuture<SchriftVorschau> vorschau =
        anmerkungen_schreiben::schriftFuerAenderung(dokument->nativerHandle(), index + 1, aenderung);
    auto fertig = std::make_shared<QPromise<void>>();
    fertig->start();
    zukunft::wennFertig(nullptr, vorschau, [selbst, index, aenderung, fertig](QFuture<SchriftVorschau> f) {
        fertig->finish();
        if (!selbst)
            return;
        SchriftVorschau v;
        // If the preview throws, v stays empty and takes the path of the failed change below, with
        // the general message.
        try {
            v = f.result();
        } catch (...) {
        }
        // A change whose old text is not on the page, or that does not fit
        // its paragraph, would be dropped by every save: it is not stored.
        if (v.schrift.isEmpty()) {
            if (v.fehler.isEmpty())
                v.fehler = sprache::tr("Der Text wurde auf der Seite nicht gefunden, die Änderung wird nicht übernommen");
            selbst->_meldung(v.fehler);
            return;
        }
        // Pages may have been deleted while the preview was running, so the index is checked
        // against the present count.
        if (index >= selbst->_b().seitenzahl())
            return;
        selbst->_aendern([&] { selbst->_b().textAendern(index, aenderung); });
        selbst->_meldung(sprache::tr("Text geändert, Schrift: {0}", {v.schrift}));
    });
    return fertig->future();
}

// Replaces text on all pages in one go: ask, wait for a current view, compute the changes in the
// engine's worker, then store them together. Each early exit finishes the promise, so the returned
// future ends in those cases too.
QFuture<void> PdfEditor::_textErsetzen() {
    if (!_b().rechte().aendern) {
        _meldung(sprache::tr("Die Berechtigungen dieses PDFs erlauben keine Änderungen"));
        return zukunft::fertig();
    }
    if (_modus != EditorModus::lesen || !_viewer->istBereit()) {
        _meldung(sprache::tr("Suchen und Ersetzen geht in der Leseansicht"));
        return zukunft::fertig();
    }
    // The dialog starts with what stands in the search field, if there is one.
    QString vorgabe;
    if (auto* feld = kontext().suchPlatz()->findChild<QLineEdit*>())
        vorgabe = feld->text().trimmed();
    QPointer<PdfEditor> selbst(this);
    auto fertig = std::make_shared<QPromise<void>>();
    fertig->start();
    zukunft::wennFertig(nullptr, schuetzen_dialoge::textErsetzenDialog(this, vorgabe),
                        [selbst, fertig](QFuture<std::optional<ErsetzenWahl>> f) {
        const std::optional<ErsetzenWahl> wahl = zukunft::ergebnisOderLeer(f);
        if (!selbst || !wahl) {
            fertig->finish();
            return;
        }
        // The lines are read from the shown PDF, which must hold the changes
        // stored so far: each new change starts from the text they leave.
        selbst->_wennAnsichtAktuell([selbst, wahl, fertig](bool aktuell) {
            if (!selbst || !aktuell) {
                fertig->finish();
                return;
            }
            const std::shared_ptr<AnsichtDokument> dokument = selbst->_viewer->dokument();
            // The viewer and the model may differ in page count; the smaller one keeps each index
            // valid in both. With 10 shown and 8 in the model, pages 0 to 7 are searched.
            const int seiten = std::min(selbst->_viewer->seitenAnzahl(), selbst->_b().seitenzahl());
            const qint64 handle = dokument->nativerHandle();
            // _ausfuehren yields just a bool, so the found changes travel through this shared
            // pair: changes by page index, and the total of hits.
            auto ergebnis = std::make_shared<std::pair<QMap<int, QList<TextAenderungPtr>>, int>>();
            // The work captures plain values and the shared result but not the editor, so it does
            // not depend on the editor's lifetime.
            QFuture<bool> lauf = selbst->_ausfuehren([handle, seiten, wahl, ergebnis]() -> QFuture<void> {
                return EngineArbeiter::instanz()
                    .mitDokument(handle,
                                 [seiten, wahl](FPDF_DOCUMENT d) {
                                     std::pair<QMap<int, QList<TextAenderungPtr>>, int> e{{}, 0};
                                     for (int i = 0; i < seiten; ++i) {
                                         const auto r = text_aenderung::ersetzenAenderungen(
                                             anmerkungen_schreiben::_zeilenImHintergrund(d, i), wahl->suche,
                                             wahl->ersatz, wahl->ganzesWort, wahl->grossKlein);
                                         // Pages without a hit get no entry, so the size of the
                                         // map is the number of changed pages. With 3 hits on one
                                         // page and 2 on another, the message names 5 places on 2
                                         // pages.
                                         if (!r.aenderungen.isEmpty()) {
                                             e.first.insert(i, r.aenderungen);
                                             e.second += r.treffer;
                                         }
                                     }
                                     return e;
                                 })
                    .then([ergebnis](std::pair<QMap<int, QList<TextAenderungPtr>>, int> e) { *ergebnis = e; });
            });
            zukunft::wennFertig(nullptr, lauf, [selbst, ergebnis, fertig](QFuture<bool> f) {
                fertig->finish();
                if (!selbst || !f.result())
                    return;
                if (ergebnis->second <= 0) {
                    selbst->_meldung(sprache::tr("Keine Treffer gefunden"));
                    return;
                }
                // All pages are stored within a single change instead of one for each page.
                selbst->_aendern([&] { selbst->_b().textAenderungenSetzen(ergebnis->first); });
                selbst->_meldung(sprache::tr("{0} Stellen auf {1} Seite(n) ersetzt",
                                             {ergebnis->second, int(ergebnis->first.size())}));
            });
        });
    });
    return fertig->future();
}

}  // namespace velmor
