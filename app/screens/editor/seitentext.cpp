// Editing the page text from the editor: a tap with the text tool opens the
// in-place editor on the text there, its "Mehr …" the full dialog, and
// search and replace changes the text of every page. Every change is
// stored in the edit model and written by its save pipeline.
#include "screens/editor/seitentext.h"
#include "plattform/zukunft_gescheitert.h"

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/text_probe.h"
#include "data/seitentext/schriften_pdfium.h"
#include "data/seitentext/text_objekt_pdfium.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_antwort.h"
#include "plattform/zukunft_vorab.h"
#include "widgets/text_auf_seite.h"
#include "widgets/text_dialoge.h"

#include <QLineEdit>
#include <QPromise>

namespace velmor {

namespace {

// What search and replace found that the save can write, and how many of
// its places the save could not write.
struct Ersetzt {
    QMap<int, QList<TextAenderungPtr>> aenderungen;
    int treffer = 0;
    int ausgelassen = 0;
};

}  // namespace

QFuture<void> EditorSeitentext::_textAntippen(int index, PdfPunkt punkt) {
    // Refused before the editor opens, so that no edit is typed in vain.
    if (!_k._aendernErlaubt())
        return zukunft::fertig();
    auto fertig = std::make_shared<QPromise<void>>();
    fertig->start();
    QPointer<QWidget> selbst(_k.dialogEltern());
    // The text is read from the shown PDF: it must hold every change stored
    // so far, or the new change's old text would not be found again.
    _k._wennAnsichtAktuell([this, selbst, index, punkt, fertig](bool aktuell) {
        if (!selbst || !aktuell) {
            fertig->finish();
            return;
        }
        const std::shared_ptr<AnsichtDokument> dokument = _k.viewer().dokument();
        QFuture<std::optional<TextObjektInfo>> f =
            anmerkungen_schreiben::textObjektBei(dokument->nativerHandle(), index + 1, punkt);
        zukunft::wennFertig(nullptr, f, [this, selbst, index, fertig](QFuture<std::optional<TextObjektInfo>> f) {
            std::optional<TextObjektInfo> info;
            try {
                info = f.result();
            } catch (...) {
            }
            fertig->finish();
            if (!selbst)
                return;
            if (!info) {
                _k._meldung(sprache::tr("Hier ist kein bearbeitbarer Text. Bei Scans gibt es nur ein Bild; mit "
                                        "\"Text\" eine neue Textanmerkung setzen."));
                return;
            }
            // A pending edit is applied before the next one opens.
            if (_textAufSeite)
                _textAufSeite->beenden(true);
            _k._zustand([&] { _textBearbeitung = TextBearbeitung{index, *info, ++_textZaehler}; });
        });
    });
    return fertig->future();
}

TextAufSeite* EditorSeitentext::textAufSeite() const { return _textAufSeite; }

std::optional<int> EditorSeitentext::_textBearbeitungAuf(int index) const {
    if (!_textBearbeitung || _textBearbeitung->index != index)
        return std::nullopt;
    return _textBearbeitung->zaehler;
}

void EditorSeitentext::_textNichtGefunden(const QList<int>& seiten) {
    QStringList nummern;
    for (int s : seiten)
        nummern << QString::number(s + 1);
    _k._meldung(sprache::tr("Text nicht gefunden, Änderung nicht übernommen (Seite {0})",
                            {nummern.join(QStringLiteral(", "))}));
}

TextAufSeite* EditorSeitentext::_textAufSeiteBauen(const AnsichtSeite& seite, QWidget* eltern) {
    if (!_textBearbeitung || _textBearbeitung->index != seite.nummer - 1)
        return nullptr;
    QPointer<QWidget> selbst(_k.dialogEltern());
    auto* editor = new TextAufSeite(
        seite, _textBearbeitung->info,
        [this, selbst](TextAenderungPtr a) {
            if (selbst)
                _textAufSeiteEnde(std::move(a));
        },
        [this, selbst](const QString& text) {
            if (selbst)
                _textImDialog(text);
        },
        eltern);
    const int zaehler = _textBearbeitung->zaehler;
    editor->setObjectName(QStringLiteral("text_auf_seite_") + QString::number(zaehler));
    // The typed text and the chosen format outlive the widget: the viewer
    // makes a page's layers anew for every new rendering, and the editor is
    // then built again.
    if (_textBearbeitung->entwurf)
        editor->entwurfSetzen(*_textBearbeitung->entwurf);
    QObject::connect(editor, &TextAufSeite::entwurfGeaendert, _k.dialogEltern(),
                     [this, selbst, zaehler, editor = QPointer<TextAufSeite>(editor)] {
        if (selbst && editor && _textBearbeitung && _textBearbeitung->zaehler == zaehler)
            _textBearbeitung->entwurf = editor->entwurf();
    });
    _textAufSeite = editor;
    return editor;
}

void EditorSeitentext::_textAufSeiteEnde(TextAenderungPtr aenderung) {
    if (!_textBearbeitung)
        return;
    const int index = _textBearbeitung->index;
    _k._zustand([&] { _textBearbeitung.reset(); });
    if (_textAufSeite)
        _textAufSeite->deleteLater();
    if (aenderung)
        _uebernahme = _textUebernehmen(index, std::move(aenderung));
}

QFuture<void> EditorSeitentext::_textUebernahmeAbwarten() {
    if (_textAufSeite && !_textAufSeite->beendet()) {
        _textAufSeite->beenden(true);
    } else if (_textBearbeitung && _textBearbeitung->entwurf) {
        // The page's layers are gone (scrolled away, a new rendering on its
        // way) while the editing is open: its draft holds what was typed,
        // and an editor made from it gives the change.
        TextAufSeite ausEntwurf(AnsichtSeite{}, _textBearbeitung->info, {}, {});
        ausEntwurf.entwurfSetzen(*_textBearbeitung->entwurf);
        _textAufSeiteEnde(ausEntwurf.aenderung());
    }
    if (_uebernahme.isFinished())
        return zukunft::fertig();
    return _uebernahme;
}

QFuture<void> EditorSeitentext::_textImDialog(const QString& text) {
    if (!_textBearbeitung)
        return zukunft::fertig();
    const TextBearbeitung b = *_textBearbeitung;
    _k._zustand([&] { _textBearbeitung.reset(); });
    if (_textAufSeite)
        _textAufSeite->deleteLater();
    QPointer<QWidget> selbst(_k.dialogEltern());
    return formular_dialoge::textBearbeitenDialog(_k.dialogEltern(), b.info, text)
        .then(_k.dialogEltern(), [this, selbst, b](TextAenderungPtr a) {
            if (!selbst || !a)
                return;
            TextAusrichtung erkannt = TextAusrichtung::links;
            if (b.info.absatzZeilen && a->absatzZeilen) {
                QList<PdfRechteck> rechtecke;
                for (const TextZeile& z : *b.info.absatzZeilen)
                    rechtecke << z.rechteck;
                erkannt = text_aenderung::ausrichtungErkennen(rechtecke);
            }
            if (!text_aenderung::aendertEtwas(*a, erkannt))
                return;
            _textUebernehmen(b.index, a);
        });
}

QFuture<void> EditorSeitentext::_textUebernehmen(int index, TextAenderungPtr aenderung) {
    QPointer<QWidget> selbst(_k.dialogEltern());
    auto fertig = std::make_shared<QPromise<void>>();
    fertig->start();
    // The edit may end while the viewer loads a new rendering (a change
    // made just before): the typed text waits for it instead of being lost.
    _k._wennAnsichtAktuell([this, selbst, index, aenderung, fertig](bool bereit) {
        if (!selbst) {
            fertig->finish();
            return;
        }
        const std::shared_ptr<AnsichtDokument> dokument =
            bereit && _k.viewer().istBereit() ? _k.viewer().dokument() : nullptr;
        if (!dokument || dokument->istGeschlossen()) {
            fertig->finish();
            _k._meldung(sprache::tr("Die Textänderung ließ sich nicht übernehmen, die Seite wird nicht angezeigt"));
            return;
        }
        _textPruefenUndUebernehmen(dokument, index, aenderung, fertig);
    });
    return fertig->future();
}

void EditorSeitentext::_textPruefenUndUebernehmen(const std::shared_ptr<AnsichtDokument>& dokument, int index,
                                                  TextAenderungPtr aenderung, std::shared_ptr<QPromise<void>> fertig) {
    QPointer<QWidget> selbst(_k.dialogEltern());
    // The change is stored only when the save can write it: its font, its
    // room, and a trial write of its page through the save's passes.
    QFuture<SchriftVorschau> vorschau = text_probe::aenderungPruefen(dokument->nativerHandle(), index + 1, aenderung);
    zukunft::wennFertig(nullptr, vorschau, [this, selbst, index, aenderung, fertig](QFuture<SchriftVorschau> f) {
        fertig->finish();
        if (!selbst)
            return;
        SchriftVorschau v;
        try {
            v = f.result();
        } catch (...) {
        }
        // A change whose old text is not on the page, or that does not fit
        // its paragraph, would be dropped by every save: it is not stored.
        if (v.schrift.isEmpty()) {
            if (v.fehler.isEmpty())
                v.fehler = sprache::tr("Der Text wurde auf der Seite nicht gefunden, die Änderung wird nicht übernommen");
            _k._meldung(v.fehler);
            return;
        }
        if (index >= _k._b().seitenzahl())
            return;
        if (zukunft::gescheitert(_k._aendern([&] { anmerkungs_bearbeitung::textAendern(_k._b(), index, aenderung); })))
            return;
        if (!v.fehlend.isEmpty()) {
            _k._meldung(sprache::tr("Text geändert, Schrift: {0}; keine Schrift hat die Zeichen {1}, sie fehlen im gespeicherten Text",
                                    {v.schrift, text_aenderung::zeichenListe(v.fehlend)}));
            return;
        }
        _k._meldung(sprache::tr("Text geändert, Schrift: {0}", {v.schrift}));
    });
}

QFuture<void> EditorSeitentext::_textErsetzen() {
    if (!_k._aendernErlaubt())
        return zukunft::fertig();
    if (_k.modus() != EditorModus::lesen || !_k.viewer().istBereit()) {
        _k._meldung(sprache::tr("Suchen und Ersetzen geht in der Leseansicht"));
        return zukunft::fertig();
    }
    QString vorgabe;
    if (auto* feld = _k.suchPlatz()->findChild<QLineEdit*>())
        vorgabe = feld->text().trimmed();
    QPointer<QWidget> selbst(_k.dialogEltern());
    auto fertig = std::make_shared<QPromise<void>>();
    fertig->start();
    zukunft::wennFertig(nullptr, schuetzen_dialoge::textErsetzenDialog(_k.dialogEltern(), vorgabe),
                        [this, selbst, fertig](QFuture<std::optional<ErsetzenWahl>> f) {
        const std::optional<ErsetzenWahl> wahl = zukunft::ergebnisOderLeer(f);
        if (!selbst || !wahl) {
            fertig->finish();
            return;
        }
        // The lines are read from the shown PDF, which must hold the changes
        // stored so far: each new change starts from the text they leave.
        _k._wennAnsichtAktuell([this, selbst, wahl, fertig](bool aktuell) {
            if (!selbst || !aktuell) {
                fertig->finish();
                return;
            }
            const std::shared_ptr<AnsichtDokument> dokument = _k.viewer().dokument();
            const int seiten = std::min(_k.viewer().seitenAnzahl(), _k._b().seitenzahl());
            const qint64 handle = dokument->nativerHandle();
            auto ergebnis = std::make_shared<Ersetzt>();
            QFuture<bool> lauf = _k._ausfuehren([handle, seiten, wahl, ergebnis]() -> QFuture<void> {
                // Kept on the window's thread: then() on the engine's future
                // could meet the moment the job finishes.
                return zukunft::danach(
                    EngineArbeiter::instanz().mitDokument(handle,
                                 [seiten, wahl](FPDF_DOCUMENT d) {
                                     Ersetzt e;
                                     const SchriftDateien dateien = SchriftDateien::system();
                                     for (int i = 0; i < seiten; ++i) {
                                         const auto r = text_aenderung::ersetzenAenderungen(
                                             anmerkungen_schreiben::_zeilenImHintergrund(d, i), wahl->suche,
                                             wahl->ersatz, wahl->ganzesWort, wahl->grossKlein);
                                         if (r.aenderungen.isEmpty())
                                             continue;
                                         // Only what the save can write is
                                         // stored; the rest stays as it is.
                                         const text_probe::Probe probe =
                                             text_probe::_probeImHintergrund(d, i, r.aenderungen, nullptr, dateien);
                                         QList<TextAenderungPtr> geschrieben;
                                         int ohne = 0;
                                         for (qsizetype k = 0; k < r.aenderungen.size(); ++k) {
                                             const TextAenderungPtr& a = r.aenderungen[k];
                                             if (!probe.fehler && probe.geschrieben.value(k))
                                                 geschrieben << a;
                                             else
                                                 ohne += std::max<int>(
                                                     1, int(text_aenderung::ersetzungen(a->alt, a->neu).size()));
                                         }
                                         e.ausgelassen += ohne;
                                         if (geschrieben.isEmpty())
                                             continue;
                                         e.aenderungen.insert(i, geschrieben);
                                         e.treffer += std::max(0, r.treffer - ohne);
                                     }
                                     return e;
                                 }),
                    [ergebnis](Ersetzt e) { *ergebnis = e; });
            });
            zukunft::wennFertig(nullptr, lauf, [this, selbst, ergebnis, fertig](QFuture<bool> f) {
                fertig->finish();
                if (!selbst || !f.result())
                    return;
                const QString ausgelassen =
                    ergebnis->ausgelassen > 0
                        ? sprache::trn("{0} Stelle ließe sich nicht speichern und bleibt, wie sie ist|{0} Stellen ließen sich nicht speichern und bleiben, wie sie sind",
                                       ergebnis->ausgelassen, {ergebnis->ausgelassen})
                        : QString();
                if (ergebnis->treffer <= 0) {
                    _k._meldung(ausgelassen.isEmpty() ? sprache::tr("Keine Treffer gefunden") : ausgelassen);
                    return;
                }
                if (zukunft::gescheitert(
                        _k._aendern([&] { anmerkungs_bearbeitung::textAenderungenSetzen(_k._b(), ergebnis->aenderungen); })))
                    return;
                const QString ersetzt =
                    sprache::trn("{0} Stelle auf {1} ersetzt|{0} Stellen auf {1} ersetzt", ergebnis->treffer,
                                 {ergebnis->treffer, sprache::trn("{0} Seite|{0} Seiten", ergebnis->aenderungen.size(),
                                                                  {int(ergebnis->aenderungen.size())})});
                _k._meldung(ausgelassen.isEmpty() ? ersetzt : ersetzt + QStringLiteral("; ") + ausgelassen);
            });
        });
    });
    return fertig->future();
}

}  // namespace velmor
