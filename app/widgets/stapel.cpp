/*
 * Applies one chosen operation to a list of PDF files, one after another, and guides the user
 * through it with dialogs. startenAblauf asks for files, operation, watermark text and, for
 * several files, a target folder, then runs ausfuehrenAblauf and shows a summary. ausfuehrenAblauf
 * opens a file, hands it to aktionAblauf for the output bytes, stores or keeps them, and disposes
 * of the document before the next one. A failure becomes that file's result and does not end the
 * batch. An atomic flag shared with the progress window carries the wish to stop; a static table
 * supplies keys, labels and output names.
 */
#include "widgets/stapel.h"

#include "data/dokument/geometrie/geometrie_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/schwaerzen/schwaerzen_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "data/umwandlung/excel_export.h"
#include "data/umwandlung/powerpoint_export.h"
#include "data/umwandlung/word_export.h"
#include "kern/fehler.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_ablauf.h"
#include "widgets/datei_dialoge.h"
#include "widgets/dialog_bau.h"
#include "widgets/wahl_dialog.h"

#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmor::stapel {

namespace {

// One row per operation. schluessel and endung are read as Latin-1 and zusatz as UTF-8; endung
// carries no dot, because ausgabeName puts it in.
struct AktionsDaten {
    StapelAktion aktion;
    const char* schluessel;
    const char* text;
    const char* zusatz;
    const char* endung;
};

// The row order is the order in which aktionen() lists the operations, and so the order in the
// selection dialog. The first row also serves as the fallback in daten(). A new operation needs a
// row here and a case in aktionAblauf.
const AktionsDaten tabelle[] = {
    {StapelAktion::verkleinern, "verkleinern", "Dateigröße verkleinern (150 dpi)", "_klein", "pdf"},
    {StapelAktion::graustufen, "graustufen", "In Graustufen umwandeln", "_grau", "pdf"},
    {StapelAktion::abflachen, "abflachen", "Kommentare abflachen", "_abgeflacht", "pdf"},
    {StapelAktion::bereinigen, "bereinigen", "Eigenschaften, Anhänge und Skripte entfernen", "_bereinigt", "pdf"},
    {StapelAktion::pdfa, "pdfa", "Als PDF/A speichern", "_PDFA", "pdf"},
    {StapelAktion::normalisierenA4, "normalisierenA4", "Alle Seiten auf A4", "_A4", "pdf"},
    {StapelAktion::word, "word", "Als Word exportieren (.docx)", "", "docx"},
    {StapelAktion::excel, "excel", "Als Excel exportieren (.xlsx)", "", "xlsx"},
    {StapelAktion::powerpoint, "powerpoint", "Als PowerPoint exportieren (.pptx)", "", "pptx"},
    {StapelAktion::ocr, "ocr", "Text erkennen (OCR)", "_OCR", "pdf"},
    {StapelAktion::wasserzeichen, "wasserzeichen", "Wasserzeichen …", "_Wasserzeichen", "pdf"},
    {StapelAktion::seitenzahlen, "seitenzahlen", "Seitenzahlen unten (Seite n von m)", "_nummeriert", "pdf"},
};

// Searches the table from the top. A value without a row yields the first row, so the returned
// reference is valid in every case.
const AktionsDaten& daten(StapelAktion aktion) {
    for (const AktionsDaten& d : tabelle)
        if (d.aktion == aktion)
            return d;
    return tabelle[0];
}

// Cuts off one trailing ".pdf" in any letter case: "Brief.PDF" becomes "Brief", while "Brief.txt"
// stays as it is.
QString basisName(const QString& name) {
    return name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? name.left(name.size() - 4) : name;
}

// Uses the text exactly as passed; trimming and refusing blank input happen in startenAblauf.
SeitenZusatz wasserzeichenZusatz(const QString& text) {
    SeitenZusatz z;
    z.text = text;
    z.lage = ZusatzLage::mitte;
    z.groesse = 72;
    z.farbe = 0x40D32F2F;
    z.winkel = 45;
    return z;
}

SeitenZusatz seitenzahlZusatz() {
    SeitenZusatz z;
    // Not translated: the text stands in the document, not in the program.
    z.text = QStringLiteral("Seite {seite} von {seiten}");
    // The placeholders in braces are handed on unfilled, since nothing here knows the page
    // numbers.
    z.lage = ZusatzLage::untenMitte;
    z.groesse = 10;
    z.farbe = 0xFF000000;
    return z;
}

// The file's permissions hold here as in the editor: a copy its owner
// forbids is refused rather than written without the protection.
void rechtePruefen(const PdfRechte& r, StapelAktion aktion) {
    // Operations without a case of their own pass unchecked through the default branch.
    switch (aktion) {
    case StapelAktion::word:
    case StapelAktion::excel:
        if (!r.kopieren)
            throw RechteFehler(QStringLiteral("Die Berechtigungen dieses PDFs erlauben kein Kopieren"));
        break;
    case StapelAktion::powerpoint:
        // Both rights are needed here, whereas Word and Excel ask for copying alone.
        if (!r.drucken || !r.kopieren)
            throw RechteFehler(QStringLiteral("Die Berechtigungen dieses PDFs erlauben keinen Bild-Export"));
        break;
    case StapelAktion::pdfa:
        // Compares against the full set of rights, so a single missing one is enough to refuse.
        if (r != PdfRechte::alle())
            throw RechteFehler(QStringLiteral("Die Berechtigungen dieses PDFs erlauben kein PDF/A ohne Schutz"));
        break;
    default:
        break;
    }
}

// Parameters are taken by value because a coroutine outlives the call that started it: the frame
// must own them across each suspension. The shared pointer likewise keeps the document alive while
// the awaited work uses *b. Operations that change the document break out of the switch to the
// common save at the end; those that produce their own bytes return directly.
zukunft::Ablauf<QByteArray> aktionAblauf(std::shared_ptr<PdfBearbeitung> b, StapelAktion aktion, QString basis,
                                         QString wasserzeichen) {
    // Stands before the switch so that a refused operation has neither changed nor saved anything.
    rechtePruefen(b->daten().rechte, aktion);
    switch (aktion) {
    case StapelAktion::verkleinern: {
        QFuture<OptimierungsErgebnis> f = umschreiben::bilderOptimieren(*b, BildOptimierung{150, true, 75});
        co_await zukunft::warten(f);
        break;
    }
    case StapelAktion::graustufen: {
        QFuture<BildZaehlung> f = umschreiben::inGraustufen(*b);
        co_await zukunft::warten(f);
        break;
    }
    case StapelAktion::abflachen: {
        // Delivers finished bytes itself, so the common save below is skipped.
        QFuture<SpeicherErgebnis> f = dokument_speichern::speichernAbgeflacht(*b);
        co_return (co_await zukunft::warten(f)).pdf;
    }
    case StapelAktion::bereinigen: {
        QFuture<BereinigenErgebnis> f = schwaerzen_bearbeitung::bereinigen(*b, false, false, true, true, true);
        co_await zukunft::warten(f);
        break;
    }
    case StapelAktion::pdfa: {
        QFuture<PdfAErgebnis> f = dokument_speichern::speichernAlsPdfA(*b);
        co_return (co_await zukunft::warten(f)).pdf;
    }
    case StapelAktion::normalisierenA4: {
        // Width and height are A4 in points at 72 per inch: 210 mm / 25.4 * 72 = 595.28 and 297 mm
        // / 25.4 * 72 = 841.89.
        QFuture<int> f = geometrie_bearbeitung::seitenNormalisieren(*b, 595.28, 841.89, true);
        co_await zukunft::warten(f);
        break;
    }
    case StapelAktion::word:
    case StapelAktion::excel:
    case StapelAktion::powerpoint: {
        // The converters work on PDF bytes, not on the open document, so it is saved to memory
        // first and the result passed on.
        QFuture<SpeicherErgebnis> f = dokument_speichern::speichern(*b, true, false);
        const QByteArray pdf = (co_await zukunft::warten(f)).pdf;
        // Word and PowerPoint also receive the base name; Excel does not take one.
        QFuture<QByteArray> export_ = aktion == StapelAktion::word    ? word_export::pdfAlsWord(pdf, basis)
                                      : aktion == StapelAktion::excel ? excel_export::pdfAlsExcel(pdf)
                                                                      : powerpoint_export::pdfAlsPowerPoint(pdf, basis);
        co_return co_await zukunft::warten(export_);
    }
    case StapelAktion::ocr: {
        // The service is an empty std::function until someone assigns it. Calling it empty would
        // throw std::bad_function_call, so this check gives a readable reason instead.
        if (!texterkennung())
            throw ZustandsFehler(QStringLiteral("Die Texterkennung ist noch nicht verfügbar"));
        QFuture<void> f = texterkennung()(b);
        co_await zukunft::warten(f);
        break;
    }
    case StapelAktion::wasserzeichen:
        // Takes effect at once, with nothing to await. This is the one case that reads the
        // wasserzeichen parameter.
        seiten_bearbeitung::zusatzSetzen(*b, wasserzeichenZusatz(wasserzeichen));
        break;
    case StapelAktion::seitenzahlen:
        seiten_bearbeitung::zusatzSetzen(*b, seitenzahlZusatz());
        break;
    }
    // Reached by the cases that left the switch with break: their changes exist only in the open
    // document until this save turns them into bytes.
    QFuture<SpeicherErgebnis> f = dokument_speichern::speichern(*b);
    co_return (co_await zukunft::warten(f)).pdf;
}

// Works strictly in sequence, and the results keep the order of the inputs. After a stop the list
// is shorter than the input, and the difference is the number of files not begun. fortschritt,
// ablage and abbruch may each be empty or null.
zukunft::Ablauf<QList<StapelErgebnis>> ausfuehrenAblauf(QList<DateiDaten> dateien, StapelAktion aktion,
                                                        std::function<void(int, int, const QString&)> fortschritt,
                                                        QString wasserzeichen, StapelAblage ablage,
                                                        std::shared_ptr<std::atomic_bool> abbruch) {
    QList<StapelErgebnis> ergebnisse;
    const int anzahl = int(dateien.size());
    for (int i = 0; i < anzahl; ++i) {
        // Checked only between files, so a file once begun is finished, stored and recorded before
        // the loop ends.
        if (abbruch && abbruch->load())
            break;
        // Only the file at hand is held: its bytes go as soon as it is open.
        const QString name = dateien[i].name;
        // The exchange leaves an empty array in the list, and the bytes are then moved into the
        // open call. The name is copied beforehand because it is still needed for progress, output
        // and errors.
        QByteArray eingabe = std::exchange(dateien[i].daten, {});
        if (fortschritt)
            fortschritt(i + 1, anzahl, name);
        const QString ausgabe = ausgabeName(name, aktion);
        // Declared outside the try block so that the document can still be disposed of when the
        // operation or the storing fails.
        std::shared_ptr<PdfBearbeitung> b;
        // C++ forbids co_await inside a catch handler. The exception is therefore only noted
        // there, and the handling and awaited clean-up follow after the block.
        std::exception_ptr fehler;
        StapelErgebnis e;
        try {
            // No password is ever given: a protected file fails.
            PasswortAbfrage keinKennwort = [] { return QtFuture::makeReadyFuture(std::optional<QString>()); };
            QFuture<std::shared_ptr<PdfBearbeitung>> offenF =
                dokument_laden::oeffnen(std::move(eingabe), name, keinKennwort);
            b = co_await zukunft::warten(offenF);
            QFuture<QByteArray> aktionF = aktionAblauf(b, aktion, basisName(name), wasserzeichen);
            QByteArray ausgabeDaten = co_await zukunft::warten(aktionF);
            // With an ablage the output goes out at once and the result keeps just its name;
            // without one the bytes stay in the result for the caller to save.
            if (ablage) {
                QFuture<void> abgelegt = ablage(ausgabeDaten, ausgabe);
                // Drops this reference to the bytes before waiting for the write. An ablage must
                // therefore hold its own copy by the time it returns, not merely the reference it
                // was given.
                ausgabeDaten.clear();
                co_await zukunft::warten(abgelegt);
                e = {std::nullopt, std::nullopt, ausgabe};
            } else {
                e = {std::move(ausgabeDaten), std::nullopt, ausgabe};
            }
        } catch (...) {
            // Catches failures from opening, the permission check, the operation and the storing
            // alike, so the loop goes on with the next file.
            fehler = std::current_exception();
        }
        // A failed entry carries the input name rather than the output name, as no output exists
        // that the summary could refer to.
        if (fehler)
            e = {std::nullopt, fehler::text(fehler), name};
        ergebnisse.append(std::move(e));
        if (b) {
            // Awaited before the next round so that two documents of the batch are not open at the
            // same time. b is null if opening failed, and then there is nothing to release.
            QFuture<void> zu = b->dispose();
            co_await zukunft::warten(zu);
            b.reset();
        }
    }
    co_return ergebnisse;
}

// The progress window: neither a click outside nor Escape closes it; its
// one button asks the batch to stop after the file at hand.
class FortschrittDialog : public QDialog {
public:
    FortschrittDialog(QWidget* eltern, std::shared_ptr<std::atomic_bool> abbruch) : QDialog(eltern) {
        setObjectName(QStringLiteral("stapel_fortschritt"));
        setWindowTitle(sprache::tr("Stapelverarbeitung"));
        setWindowFlag(Qt::WindowCloseButtonHint, false);
        setModal(true);
        setMinimumWidth(380);
        auto* layout = new QVBoxLayout(this);
        auto* balken = new QProgressBar(this);
        // A range of 0 to 0 makes Qt show a busy indicator instead of a percentage; the count
        // appears in the label.
        balken->setRange(0, 0);
        status = new QLabel(sprache::tr("Starte …"), this);
        status->setObjectName(QStringLiteral("stapel_status"));
        status->setWordWrap(true);
        auto* knopf = new QPushButton(sprache::tr("Abbrechen"), this);
        knopf->setObjectName(QStringLiteral("stapel_abbrechen"));
        // Keeps Enter from triggering the button, which QDialog would otherwise treat as an
        // automatic default.
        knopf->setAutoDefault(false);
        // Only a deliberate click stops the batch: a key still on its way
        // from the dialog before must not land on the button.
        knopf->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(balken);
        layout->addWidget(status);
        layout->addWidget(knopf, 0, Qt::AlignRight);
        // The lambda holds its own share of the flag, so the flag stays valid whether the window
        // or the batch ends first.
        connect(knopf, &QPushButton::clicked, this, [this, knopf, abbruch] {
            abbruch->store(true);
            // Disabled after the first click, as the request cannot be withdrawn and a second one
            // would add nothing.
            knopf->setEnabled(false);
            status->setText(sprache::tr("Wird nach dieser Datei abgebrochen …"));
        });
    }
    // Escape and the window's close stay without effect while the batch
    // runs (only the button stops it); once it has ended, the window goes.
    void reject() override {
        // QDialog routes both Escape and a close event through reject(), so this one test covers
        // both ways.
        if (_beendet)
            QDialog::reject();
    }
    void schliessen() {
        // Must be set before close(): closing a visible QDialog calls reject(), which would
        // otherwise ignore it and leave the window open.
        _beendet = true;
        close();
    }
    // Public because the progress callback in startenAblauf writes to it directly.
    QLabel* status = nullptr;

private:
    bool _beendet = false;
};

QFuture<std::optional<QString>> wasserzeichenErfragen(QWidget* kontext) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, QStringLiteral("stapel_wasserzeichen_dialog"),
                                              sprache::tr("Wasserzeichen"), {});
    // Relies on neuerDialog having installed a QVBoxLayout; the static_cast does not check this.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    layout->addWidget(new QLabel(sprache::tr("Text"), dialog));
    auto* feld = new QLineEdit(sprache::tr("ENTWURF"), dialog);
    feld->setObjectName(QStringLiteral("stapel_wasserzeichen"));
    layout->addWidget(feld);
    dialog_bau::knoepfe(dialog, QStringLiteral("stapel_wasserzeichen_ok"), sprache::tr("OK"));
    // Enter in the field accepts the dialog.
    QObject::connect(feld, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    feld->setFocus();
    // With the suggestion selected, typing replaces it straight away.
    feld->selectAll();
    return dialog_bau::oeffnen<QString>(dialog, [feld] { return feld->text(); });
}

// anzahl is the number of files chosen, while ergebnisse holds just those begun. With 5 chosen, a
// stop after 3 and one failure among them, the text reports 2 of 5 processed, lists one file with
// its reason, and names 5 - 3 = 2 as not begun.
QFuture<void> zusammenfassungZeigen(QWidget* kontext, const QList<StapelErgebnis>& ergebnisse, int anzahl,
                                    const std::optional<QString>& gespeichert) {
    int erfolge = 0;
    QStringList fehlgeschlagen;
    for (const StapelErgebnis& e : ergebnisse) {
        if (e.erfolg())
            ++erfolge;
        else
            // Each with its reason: a file that only forbids changes opens
            // without a password and must not pass for a protected one.
            fehlgeschlagen << QStringLiteral("• ") + sprache::einzeilig(e.name) +
                                  (e.fehler ? QStringLiteral(": ") + sprache::einzeilig(*e.fehler) : QString());
    }
    QString text = sprache::trn("{0} von {1} Datei verarbeitet.|{0} von {1} Dateien verarbeitet.", anzahl, {erfolge, anzahl});
    // Empty when nothing was saved; the line is then left out.
    if (gespeichert)
        text += u'\n' + sprache::tr("Gespeichert: {0}", {*gespeichert});
    if (!fehlgeschlagen.isEmpty())
        text += u'\n' + sprache::tr("Nicht verarbeitet (z. B. mit Kennwort geschützt):") + u'\n' +
                fehlgeschlagen.join(u'\n');
    if (ergebnisse.size() < anzahl)
        text += u'\n' + sprache::trn("Abgebrochen: {0} Datei nicht begonnen.|Abgebrochen: {0} Dateien nicht begonnen.", anzahl - int(ergebnisse.size()), {anzahl - int(ergebnisse.size())});
    QDialog* dialog =
        dialog_bau::neuerDialog(kontext, QStringLiteral("stapel_fertig"), sprache::tr("Stapelverarbeitung fertig"), {});
    auto* inhalt = new QLabel(text, dialog);
    inhalt->setObjectName(QStringLiteral("stapel_fertig_text"));
    inhalt->setWordWrap(true);
    inhalt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dialog->layout()->addWidget(inhalt);
    auto* ok = new QPushButton(sprache::tr("OK"), dialog);
    ok->setObjectName(QStringLiteral("stapel_fertig_ok"));
    dialog->layout()->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // The continuation discards the dialog's answer, turning the result into a QFuture<void>:
    // callers only need to know that the window is done.
    return dialog_bau::oeffnen<bool>(dialog, [] { return true; }).then([](std::optional<bool>) {});
}

zukunft::Ablauf<void> startenAblauf(QWidget* kontext) {
    // The widget may be destroyed while a dialog or the batch is awaited. The QPointer then turns
    // null, which is why it is tested after an await before kontext is used again.
    const QPointer<QWidget> selbst(kontext);
    QFuture<QList<DateiDaten>> dateienF = datei_dialoge::pdfsWaehlen();
    QList<DateiDaten> dateien = co_await zukunft::warten(dateienF);
    if (!selbst || dateien.isEmpty())
        co_return;
    const int anzahl = int(dateien.size());
    // The outputs belong beside their inputs: the dialogs start in the
    // folder of the first input that has one.
    std::optional<QString> eingabeOrdner;
    for (const DateiDaten& d : dateien)
        if (d.pfad && !eingabeOrdner)
            eingabeOrdner = QFileInfo(*d.pfad).absolutePath();

    QList<wahl_dialog::Zeile> zeilen;
    // The key identifies the row's value and also completes its object name, for example
    // "stapel_ocr".
    for (const StapelAktion a : aktionen())
        zeilen << wahl_dialog::Zeile{stapelName(a), {}, QStringLiteral("stapel_") + aktionsSchluessel(a),
                                     aktionsSchluessel(a), std::nullopt};
    QFuture<std::optional<QString>> wahlF =
        wahl_dialog::waehlen(kontext, QStringLiteral("stapel_dialog"),
                             sprache::trn("Stapelverarbeitung: {0} PDF|Stapelverarbeitung: {0} PDFs", anzahl, {anzahl}), zeilen);
    const std::optional<QString> wahl = co_await zukunft::warten(wahlF);
    if (!selbst || !wahl)
        co_return;
    // The dialog returns a key, which is mapped back to its operation by comparing it with the
    // same list that filled the rows.
    StapelAktion aktion = StapelAktion::verkleinern;
    for (const StapelAktion a : aktionen())
        if (aktionsSchluessel(a) == *wahl)
            aktion = a;

    // Passed along for every operation, but read for the watermark alone; the user's text replaces
    // it below.
    QString wasserzeichen = sprache::tr("ENTWURF");
    if (aktion == StapelAktion::wasserzeichen) {
        QFuture<std::optional<QString>> textF = wasserzeichenErfragen(kontext);
        const std::optional<QString> text = co_await zukunft::warten(textF);
        // Blank text ends the run just like cancelling, before any file has been opened.
        if (!selbst || !text || text->trimmed().isEmpty())
            co_return;
        wasserzeichen = text->trimmed();
    }

    // Several outputs go into a folder chosen before the first file is
    // worked on, each written as soon as it is made: a large batch never
    // holds more than one output. A single output is offered under its
    // name once it is made.
    std::optional<QString> ordner;
    // From here on, a set ordner means several files written during the run, and an empty one
    // means a single file saved afterwards.
    if (anzahl > 1) {
        QFuture<std::optional<QString>> ordnerF =
            datei_dialoge::ordnerWaehlen(sprache::tr("Ordner für {0} Dateien wählen", {anzahl}), eingabeOrdner);
        ordner = co_await zukunft::warten(ordnerF);
        if (!selbst || !ordner)
            co_return;
    }
    // Stays empty for a single file, which makes ausfuehrenAblauf keep the bytes in the result.
    StapelAblage ablage;
    if (ordner)
        ablage = [o = *ordner](const QByteArray& daten, const QString& name) {
            return datei_dialoge::inOrdnerSpeichern(o, {daten, name});
        };

    // Shared between the window's button, which sets it, and the batch loop, which reads it.
    auto abbruch = std::make_shared<std::atomic_bool>(false);
    // The window deletes itself on closing and can also go with its parent, so both the callback
    // and the code after the batch test this pointer first.
    QPointer<FortschrittDialog> dialog = new FortschrittDialog(kontext->window(), abbruch);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns immediately, unlike exec(), so the coroutine goes on to start the batch.
    dialog->open();
    auto fortschritt = [dialog](int nummer, int gesamt, const QString& name) {
        if (dialog)
            dialog->status->setText(sprache::tr("{0} von {1}: {2}", {nummer, gesamt, name}));
    };
    QFuture<QList<StapelErgebnis>> laufF =
        stapelAusfuehren(std::move(dateien), aktion, fortschritt, wasserzeichen, ablage, abbruch);
    QList<StapelErgebnis> ergebnisse;
    std::exception_ptr fehler;
    try {
        ergebnisse = co_await zukunft::warten(laufF);
    } catch (...) {
        // Held back so that the progress window is closed before the error travels on; thrown
        // directly, it would leave a window that the user cannot close.
        fehler = std::current_exception();
    }
    if (dialog)
        dialog->schliessen();
    if (fehler)
        std::rethrow_exception(fehler);
    if (!selbst)
        co_return;

    int erfolge = 0;
    for (const StapelErgebnis& e : ergebnisse)
        erfolge += e.erfolg() ? 1 : 0;
    std::optional<QString> gespeichert;
    // The files are already in the folder, so only the text for the summary is made. With no
    // success gespeichert stays empty.
    if (ordner && erfolge > 0) {
        gespeichert = sprache::trn("{0} Datei in {1}|{0} Dateien in {1}", erfolge, {erfolge, *ordner});
    } else if (!ordner) {
        QList<BenannteDatei> ausgaben;
        // Failed entries hold no data and are passed over, so the save dialog does not appear if
        // the single file failed.
        for (const StapelErgebnis& e : ergebnisse)
            if (e.daten)
                ausgaben << BenannteDatei{*e.daten, e.name};
        if (!ausgaben.isEmpty()) {
            QFuture<std::optional<QString>> speichernF = datei_dialoge::dateienSpeichern(ausgaben, eingabeOrdner);
            gespeichert = co_await zukunft::warten(speichernF);
            // Saving waited on a dialog too, so the widget is tested once more before the summary
            // uses it as its context.
            if (!selbst)
                co_return;
        }
    }
    QFuture<void> zeigenF = zusammenfassungZeigen(kontext, ergebnisse, anzahl, gespeichert);
    co_await zukunft::warten(zeigenF);
}

}  // namespace

QList<StapelAktion> aktionen() {
    QList<StapelAktion> liste;
    for (const AktionsDaten& d : tabelle)
        liste << d.aktion;
    return liste;
}

QString aktionsSchluessel(StapelAktion aktion) { return QString::fromLatin1(daten(aktion).schluessel); }

QString stapelName(StapelAktion aktion) { return sprache::tr(daten(aktion).text); }

// Puts base name, suffix and extension together: "Brief.pdf" becomes "Brief_grau.pdf" for
// graustufen and "Brief.docx" for word, whose suffix is empty.
QString ausgabeName(const QString& eingabe, StapelAktion aktion) {
    const AktionsDaten& d = daten(aktion);
    return basisName(eingabe) + QString::fromUtf8(d.zusatz) + u'.' + QString::fromLatin1(d.endung);
}

// Returns a reference to the one function-local static, so assigning through it installs the
// service for later calls. It is created empty on first use, which avoids depending on the
// initialisation order of other statics.
std::function<QFuture<void>(std::shared_ptr<PdfBearbeitung>)>& texterkennung() {
    static std::function<QFuture<void>(std::shared_ptr<PdfBearbeitung>)> dienst;
    return dienst;
}

// Runs a single operation on a document that is already open. It does not dispose of it; that
// remains with the caller.
QFuture<QByteArray> _aktion(std::shared_ptr<PdfBearbeitung> bearbeitung, StapelAktion aktion, QString basisName,
                            QString wasserzeichen) {
    return aktionAblauf(std::move(bearbeitung), aktion, std::move(basisName), std::move(wasserzeichen));
}

// Runs the batch without any dialogs of its own; startenAblauf adds those around it.
QFuture<QList<StapelErgebnis>> stapelAusfuehren(QList<DateiDaten> dateien, StapelAktion aktion,
                                                std::function<void(int, int, const QString&)> fortschritt,
                                                QString wasserzeichen, StapelAblage ablage,
                                                std::shared_ptr<std::atomic_bool> abbruch) {
    return ausfuehrenAblauf(std::move(dateien), aktion, std::move(fortschritt), std::move(wasserzeichen),
                            std::move(ablage), std::move(abbruch));
}

QFuture<void> stapelStarten(QWidget* kontext) { return startenAblauf(kontext); }

}  // namespace velmor::stapel
