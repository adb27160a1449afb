// Comment lists, summaries and exchange files. The page coordinates of the
// exchange files are the PDF's own: the model's page space starts at each
// page's origin, which the engine reads from the pages themselves.
#include "screens/editor/kommentar_austausch.h"
#include "plattform/zukunft_gescheitert.h"

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/kommentare/kommentar_export.h"
#include "data/kommentare/kommentar_fdf.h"
#include "data/kommentare/kommentar_xfdf.h"
#include "data/kommentare/kommentar_zusammenfassung.h"
#include "data/umwandlung/export.h"
#include "kern/fehler.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_vorab.h"
#include "widgets/datei_dialoge.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace velmor {

namespace {

// Moves comments between the open document and files in both directions. An export first checks
// the copy permission and waits until the comments still being read from the file are in the
// model, then gathers its list and does the saving inside _ausfuehren. That run only tells whether
// it went through, so what was saved or parsed comes out through shared holders which the
// continuations fill. The import picks a file, reads the page origins, parses the comments and
// puts them into the model in a single _aendern. A message of success appears only when the run
// succeeded and something was really saved or added.
QList<SeitenVerweis> verweise(const PdfBearbeitung& b) {
    QList<SeitenVerweis> liste;
    for (const QuellSeitePtr& s : seiten_bearbeitung::seiten(b))
        liste.append({s->dokument()->handle(), s->nummer() - 1});
    return liste;
}

// Swaps the ending of the name built from document and suffix: a result "Plan.pdf" has 8
// characters, left(4) keeps "Plan" and the name becomes "Plan.csv". The test ignores case, so
// "Plan.PDF" gives the same. A name without that ending is returned as it is.
QString csvName(const QString& dokument, const QString& zusatz) {
    QString name = datei_dialoge::dateinameMitZusatz(dokument, zusatz);
    if (name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        name = name.left(name.size() - 4) + QStringLiteral(".csv");
    return name;
}

}  // namespace

zukunft::Ablauf<void> EditorKommentarAustausch::_kommentarListeExportieren(QString art) {
    // Becomes null when the widget is destroyed while the coroutine is suspended. After the wait
    // for the reading it is tested before _k is used again.
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    if (!kopierenErlaubt(_k))
        co_return;
    // Every page's comments with the scales they are measured at: those
    // still being read from the file first.
    const QFuture<void> gelesen = b->eingelesen();
    co_await zukunft::warten(gelesen);
    if (!selbst)
        co_return;
    // A snapshot: the same list is written to the file and counted in the final message, so both
    // agree even if the document changes while the save dialog is open.
    const QList<KommentarEintrag> liste = kommentar_export::kommentarListe(b->eintraege());
    if (liste.isEmpty()) {
        _k._meldung(sprache::tr("Keine Kommentare zum Exportieren"));
        co_return;
    }
    const bool csv = art == u"csv";
    // Only the CSV way asks for leave to write without protection, and a no ends the command
    // before a save dialog opens. The PDF way does not ask, because it passes its bytes through
    // kopieSchuetzen.
    if (csv) {
        const QFuture<bool> ohneSchutz = _k._ohneSchutzErlaubt();
        if (!co_await zukunft::warten(ohneSchutz))
            co_return;
    }
    // Shared with the continuations, which set it after the lambda that started them has returned.
    // It is kept apart from the result of the run because a run can go through without a file
    // having been written.
    auto gespeichert = std::make_shared<bool>(false);
    const QString dokument = b->name();
    // Steps given QCoreApplication::instance() as context run in the thread of that object, where
    // dialogs may be opened. Each step that returns a future itself would nest it in another one;
    // unwrap() flattens that, so the run ends only with the last inner future.
    const QFuture<bool> lauf = _k._ausfuehren([b, liste, csv, dokument, gespeichert]() -> QFuture<void> {
        const QString name = datei_dialoge::dateinameMitZusatz(dokument, sprache::tr("Kommentare"));
        if (csv)
            return datei_dialoge::textSpeichern(kommentar_export::kommentareAlsCsv(liste),
                                                csvName(dokument, sprache::tr("Kommentare")))
                .then([gespeichert](bool ok) { *gespeichert = ok; });
        // The list of a protected document's comments is protected as it is.
        return kommentar_export::kommentareAlsPdf(liste, dokument)
            .then(QCoreApplication::instance(),
                  [b](const QByteArray& pdf) { return dokument_speichern::kopieSchuetzen(*b, pdf); })
            .unwrap()
            .then(QCoreApplication::instance(),
                  [name, gespeichert](const QByteArray& pdf) {
                      // The save dialog answers with the path, or with nothing when no file was
                      // written; only a path counts as saved.
                      return datei_dialoge::pdfSpeichern(pdf, name).then(
                          [gespeichert](std::optional<QString> pfad) { *gespeichert = pfad.has_value(); });
                  })
            .unwrap();
    });
    const bool erfolg = co_await zukunft::warten(lauf);
    // If the widget is gone, the run failed or nothing was saved, the command ends without a word
    // from here. trn gets the count twice: once to choose between the singular and plural form,
    // once to fill {0}.
    if (selbst && erfolg && *gespeichert)
        _k._meldung(csv ? sprache::trn("{0} Kommentar als CSV gespeichert|{0} Kommentare als CSV gespeichert",
                                       liste.size(), {liste.size()})
                        : sprache::trn("{0} Kommentar als PDF gespeichert|{0} Kommentare als PDF gespeichert",
                                       liste.size(), {liste.size()}));
}

zukunft::Ablauf<void> EditorKommentarAustausch::_zusammenfassung() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    if (!kopierenErlaubt(_k))
        co_return;
    // Every page's comments with the scales they are measured at: those
    // still being read from the file first.
    const QFuture<void> gelesen = b->eingelesen();
    co_await zukunft::warten(gelesen);
    if (!selbst)
        co_return;
    // The entries of this moment serve both the test for comments and the summary itself, so the
    // summary cannot turn out empty because of a change made in between.
    const QList<SeitenEintragPtr> seiten = b->eintraege();
    if (std::none_of(seiten.begin(), seiten.end(), [](const SeitenEintragPtr& s) { return s->kommentare() > 0; })) {
        _k._meldung(sprache::tr("Keine Kommentare zum Exportieren"));
        co_return;
    }
    // Holds the path the user saved to and stays empty when nothing was saved. The message at the
    // end names this path.
    auto pfad = std::make_shared<std::optional<QString>>();
    // The progress callback runs later and from elsewhere, so it gets a plain pointer to the
    // context and may use it only while selbst is still set.
    EditorKontext* k = &_k;
    const QFuture<bool> lauf = _k._ausfuehren([b, seiten, pfad, selbst, k]() -> QFuture<void> {
        const QString name = b->name();
        const auto fortschritt = [selbst, k](int fertig, int gesamt) {
            if (selbst)
                k->_meldung(sprache::tr("Seite {0} von {1} …", {fertig, gesamt}));
        };
        // The pages come from a save of the model rather than from the file it was opened from, so
        // changes not yet saved are in e.pdf. The chain then runs in a fixed order: build the
        // summary from these bytes, protect the result, offer it for saving. Protecting has to
        // come before the dialog, since the bytes are written there.
        return dokument_speichern::speichern(*b, true, false)
            .then(QCoreApplication::instance(),
                  [seiten, name, fortschritt](const SpeicherErgebnis& e) {
                      return kommentar_zusammenfassung::kommentarZusammenfassung(e.pdf, seiten, name, fortschritt);
                  })
            .unwrap()
            // It shows the pages: it keeps the document's protection.
            .then(QCoreApplication::instance(),
                  [b](const QByteArray& pdf) { return dokument_speichern::kopieSchuetzen(*b, pdf); })
            .unwrap()
            .then(QCoreApplication::instance(),
                  [name, pfad](const QByteArray& pdf) {
                      return datei_dialoge::pdfSpeichern(
                                 pdf, datei_dialoge::dateinameMitZusatz(name, sprache::tr("Kommentarübersicht")))
                          .then([pfad](std::optional<QString> p) { *pfad = p; });
                  })
            .unwrap();
    });
    const bool erfolg = co_await zukunft::warten(lauf);
    if (selbst && erfolg && *pfad)
        _k._meldung(sprache::tr("Gespeichert: {0}", {**pfad}));
}

zukunft::Ablauf<void> EditorKommentarAustausch::_xfdfExportieren(bool fdf) {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    if (!kopierenErlaubt(_k))
        co_return;
    // Every page's comments with the scales they are measured at: those
    // still being read from the file first.
    const QFuture<void> gelesen = b->eingelesen();
    co_await zukunft::warten(gelesen);
    if (!selbst)
        co_return;
    // Looks at own and foreign comments alike. With neither on any page the question is skipped,
    // but the run still starts and ends in the message that there is nothing to export.
    const QList<SeitenEintragPtr> eintraege = b->eintraege();
    // Asked only when there is something to write.
    if (std::any_of(eintraege.begin(), eintraege.end(),
                    [](const SeitenEintragPtr& s) { return !s->anmerkungen.isEmpty() || !s->fremde.isEmpty(); })) {
        const QFuture<bool> ohneSchutz = _k._ohneSchutzErlaubt();
        if (!co_await zukunft::warten(ohneSchutz))
            co_return;
    }
    // Carries two results out of the run: how many comments were written or had no counterpart in
    // the format, and whether the file was saved.
    struct Stand {
        kommentar_xfdf::XfdfExport ergebnis;
        bool gespeichert = false;
    };
    auto stand = std::make_shared<Stand>();
    const QString basis = export_::sichererDateiname(_k._basisName());
    const QFuture<bool> lauf = _k._ausfuehren([b, fdf, stand, basis]() -> QFuture<void> {
        // The entries are read in the same step that asks for the page origins. Both lists have to
        // describe the same pages in the same order, as the writer matches them by position;
        // entries from before the question could belong to an earlier page order.
        const QList<SeitenEintragPtr> seiten = b->eintraege();
        // The engine's answer comes over to this thread before anything hangs
        // on it: then() on its future could meet the moment the job ends.
        return zukunft::hierFertig(anmerkungen_schreiben::seitenUrsprunge(verweise(*b)))
            .then(QCoreApplication::instance(),
                  [b, seiten, fdf, stand, basis](const QList<PdfPunkt>& ursprunge) -> QFuture<void> {
                      QList<kommentar_xfdf::KommentarSeite> liste;
                      for (const SeitenEintragPtr& s : seiten)
                          liste.append({s->anmerkungen, s->fremde});
                      stand->ergebnis = kommentar_xfdf::kommentareAlsXfdf(liste, b->name(), ursprunge);
                      // Can happen although the document has comments, when none of them has a
                      // counterpart in the format. The run then ends as done without a save
                      // dialog, and the message is chosen below.
                      if (stand->ergebnis.geschrieben == 0)
                          return QtFuture::makeReadyFuture();
                      // XFDF is always built first; FDF is that same text converted. FDF is saved
                      // as bytes and XFDF as text, hence the two dialogs.
                      QFuture<bool> gespeichert =
                          fdf ? datei_dialoge::bytesSpeichern(
                                    kommentar_fdf::xfdfZuFdf(stand->ergebnis.text, b->name()), basis + QStringLiteral(".fdf"))
                              : datei_dialoge::textSpeichern(stand->ergebnis.text, basis + QStringLiteral(".xfdf"));
                      return gespeichert.then([stand](bool ok) { stand->gespeichert = ok; });
                  })
            .unwrap();
    });
    const bool erfolg = co_await zukunft::warten(lauf);
    if (!selbst || !erfolg)
        co_return;
    const kommentar_xfdf::XfdfExport& e = stand->ergebnis;
    const QString format = fdf ? QStringLiteral("FDF") : QStringLiteral("XFDF");
    // Zero written is tested first, because gespeichert is false in that case too. If comments
    // were written but no file was saved, neither branch applies and nothing is said. With 5
    // written and 2 without counterpart the message names both numbers, and the plural follows the
    // 5.
    if (e.geschrieben == 0)
        _k._meldung(sprache::tr("Keine Kommentare zum Exportieren"));
    else if (stand->gespeichert)
        _k._meldung(e.ohneEntsprechung > 0
                        ? sprache::trn("{0} Kommentar als {1} gespeichert, {2} ohne Entsprechung übersprungen "
                                       "(Bilder, Zählungen, Winkel)|{0} Kommentare als {1} gespeichert, {2} ohne "
                                       "Entsprechung übersprungen (Bilder, Zählungen, Winkel)",
                                       e.geschrieben, {e.geschrieben, format, e.ohneEntsprechung})
                        : sprache::trn("{0} Kommentar als {1} gespeichert|{0} Kommentare als {1} gespeichert",
                                       e.geschrieben, {e.geschrieben, format}));
}

zukunft::Ablauf<void> EditorKommentarAustausch::_messwerteExportieren() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    if (!kopierenErlaubt(_k))
        co_return;
    // Every page's comments with the scales they are measured at: those
    // still being read from the file first.
    const QFuture<void> gelesen = b->eingelesen();
    co_await zukunft::warten(gelesen);
    if (!selbst)
        co_return;
    // Only measurements count here, so a document full of other comments can still end in the
    // message below.
    const QList<MesswertEintrag> liste = kommentar_export::messwerteListe(b->eintraege());
    if (liste.isEmpty()) {
        _k._meldung(sprache::tr("Keine Messungen im Dokument"));
        co_return;
    }
    // The values are written only as CSV, so the question is put every time there is something to
    // export.
    const QFuture<bool> ohneSchutz = _k._ohneSchutzErlaubt();
    if (!co_await zukunft::warten(ohneSchutz))
        co_return;
    auto gespeichert = std::make_shared<bool>(false);
    const QString name = csvName(b->name(), sprache::tr("Messwerte"));
    const QFuture<bool> lauf = _k._ausfuehren([liste, name, gespeichert]() -> QFuture<void> {
        return datei_dialoge::textSpeichern(kommentar_export::messwerteAlsCsv(liste), name).then([gespeichert](bool ok) {
            *gespeichert = ok;
        });
    });
    const bool erfolg = co_await zukunft::warten(lauf);
    if (selbst && erfolg && *gespeichert)
        _k._meldung(sprache::trn("{0} Messwert als CSV gespeichert|{0} Messwerte als CSV gespeichert", liste.size(),
                                 {liste.size()}));
}

zukunft::Ablauf<void> EditorKommentarAustausch::_xfdfImportieren() {
    if (!_k._kommentierenErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<std::optional<BenannteDatei>> wahl =
        datei_dialoge::dateiWaehlen({QStringLiteral("xfdf"), QStringLiteral("xml"), QStringLiteral("fdf")});
    const std::optional<BenannteDatei> datei = co_await zukunft::warten(wahl);
    if (!selbst || !datei)
        co_return;
    // Taken after the file was chosen, so the comments go into the model that is current then and
    // not the one from before the dialog.
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    struct Stand {
        kommentar_xfdf::XfdfImport ergebnis;
        bool ungueltig = false;
    };
    auto stand = std::make_shared<Stand>();
    const QByteArray bytes = datei->daten;
    const QFuture<bool> lauf = _k._ausfuehren([b, bytes, stand]() -> QFuture<void> {
        return zukunft::hierFertig(anmerkungen_schreiben::seitenUrsprunge(verweise(*b)))
            .then(QCoreApplication::instance(), [b, bytes, stand](const QList<PdfPunkt>& ursprunge) {
                // The exception is caught inside the step and turned into a flag. The run then
                // counts as successful and the user gets the message about the format; any other
                // exception travels on through the future to _ausfuehren.
                try {
                    // The content decides, not the file ending: bytes that begin with "%FDF" are
                    // converted to XFDF first, everything else is read as UTF-8 text. From here on
                    // there is only one format to parse.
                    const QString text = bytes.size() >= 5 && bytes.startsWith("%FDF")
                                             ? kommentar_fdf::fdfZuXfdf(bytes)
                                             : QString::fromUtf8(bytes);
                    // The page count and the origins belong to the open document, against whose
                    // pages the comments of the file are placed.
                    stand->ergebnis = kommentar_xfdf::kommentareAusXfdf(text, b->seitenzahl(), ursprunge);
                } catch (const FormatFehler&) {
                    stand->ungueltig = true;
                }
            });
    });
    const bool erfolg = co_await zukunft::warten(lauf);
    if (!selbst || !erfolg)
        co_return;
    const kommentar_xfdf::XfdfImport& e = stand->ergebnis;
    // Has to come before the test for zero, since an unreadable file also leaves importiert at 0
    // and would otherwise be reported as one without comments.
    if (stand->ungueltig) {
        _k._meldung(sprache::tr("Die Datei ist kein gültiges XFDF oder FDF"));
        co_return;
    }
    if (e.importiert == 0) {
        _k._meldung(sprache::tr("Keine Kommentare in der Datei gefunden"));
        co_return;
    }
    // All comments go in with one call, which makes the import a single undo step. If the change
    // fails, the message of success is left out.
    if (zukunft::gescheitert(_k._aendern([b, e] { anmerkungs_bearbeitung::anmerkungenHinzufuegen(*b, e.anmerkungen); })))
        co_return;
    // With 4 imported and 1 skipped the message names both; without skipped ones it gives the 4
    // alone.
    _k._meldung(e.uebersprungen > 0
                    ? sprache::trn("{0} Kommentar importiert, {1} übersprungen|{0} Kommentare importiert, {1} übersprungen",
                                   e.importiert, {e.importiert, e.uebersprungen})
                    : sprache::trn("{0} Kommentar importiert|{0} Kommentare importiert", e.importiert, {e.importiert}));
}

}  // namespace velmor
