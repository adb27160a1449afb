/*
 * Finds the pages of an edit model that have no text and has a recogniser read them, as coroutines
 * that wait for one page before starting the next. ohneTextErkennen joins the steps for the batch:
 * it creates a recogniser, asks seitenOhneText for the pages, passes them to seitenErkennen and
 * closes the recogniser at the end. Callers with a recogniser of their own can wrap their work in
 * mitFreigabe to have it closed. Both page loops work on a copy of the model's entry list, so page
 * numbers refer to the list as it was at the start.
 */
#include "data/umwandlung/dokument_erkennung.h"

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/quell_dokument.h"
#include "data/umwandlung/office_paket.h"
#include "kern/fehler.h"
#include "plattform/zukunft_ablauf.h"

namespace velmor::dokument_erkennung {

namespace {

// The model is taken by value, so the coroutine shares its ownership across the waits.
zukunft::Ablauf<QList<int>> ohneTextAblauf(std::shared_ptr<PdfBearbeitung> b) {
    // The list as it is now: the indices answer for it, whatever changes
    // while the engine reads.
    const QList<SeitenEintragPtr> eintraege = b->eintraege();
    QList<int> ohne;
    for (int i = 0; i < eintraege.size(); ++i) {
        const SeitenEintragPtr& e = eintraege[i];
        if (e->ocr || !e->seite)
            continue;
        // Page numbers of the model start at 1, those of the engine at 0.
        QFuture<QString> textF = office_paket::seitenText(e->seite->dokument()->handle(), e->seite->nummer() - 1);
        const QString text = co_await zukunft::warten(textF);
        if (text.trimmed().isEmpty())
            ohne << i;
    }
    co_return ohne;
}

zukunft::Ablauf<int> erkennenAblauf(std::shared_ptr<PdfBearbeitung> b, QList<int> seiten,
                                    std::shared_ptr<TextErkenner> erkenner, std::function<void(int, int)> fortschritt) {
    // The pages as they are when recognition starts: a page turned or
    // replaced meanwhile no longer matches its entry and keeps no lines.
    const QList<SeitenEintragPtr> eintraege = b->eintraege();
    int zeilen = 0;
    const int n = static_cast<int>(seiten.size());
    for (int k = 0; k < n; ++k) {
        // Counts positions in `seiten`, not page numbers: for the pages 4 and 9 it reports (1, 2)
        // and (2, 2). Pages skipped below are reported too.
        if (fortschritt)
            fortschritt(k + 1, n);
        const int i = seiten[k];
        if (i < 0 || i >= eintraege.size() || !eintraege[i]->seite)
            continue;
        // A shared pointer of its own, which identifies the page to ocrSetzen after the wait; an
        // index could by then mean another page.
        const QuellSeitePtr quelle = eintraege[i]->seite;
        const QuellDokumentPtr& dokument = quelle->dokument();
        const int index = quelle->nummer() - 1;
        // The engine draws the file's own rotation; the view adds what the
        // model turned on top of it.
        const int eigene = index < dokument->masse().size() ? dokument->masse()[index].drehung : 0;
        const SeitenLage lage{quelle->breite(), quelle->hoehe(), quelle->drehung()};
        // `lage` holds the full rotation, the next argument only the model's share: a page stored
        // at 90 and now at 270 passes 180.
        QFuture<QList<OcrZeile>> f = ocr::seiteErkennen(dokument->handle(), index, lage, quelle->drehung() - eigene, erkenner);
        const QList<OcrZeile> gelesen = co_await zukunft::warten(f);
        anmerkungs_bearbeitung::ocrSetzen(*b, quelle, gelesen);
        zeilen += static_cast<int>(gelesen.size());
    }
    co_return zeilen;
}

zukunft::Ablauf<void> freigabeAblauf(std::shared_ptr<TextErkenner> erkenner, std::function<QFuture<void>()> arbeit) {
    // The failure is kept aside because C++ allows no co_await inside a catch block, and closing
    // the recogniser has to be awaited.
    std::exception_ptr fehler;
    try {
        // Called inside the try, so that work which throws before it returns a future also leads
        // to the release.
        QFuture<void> f = arbeit();
        co_await zukunft::warten(f);
    } catch (...) {
        fehler = std::current_exception();
    }
    QFuture<void> zu = erkenner->schliessen();
    try {
        co_await zukunft::warten(zu);
    } catch (...) {
    }
    if (fehler)
        std::rethrow_exception(fehler);
}

zukunft::Ablauf<void> stapelAblauf(std::shared_ptr<PdfBearbeitung> b) {
    // The factory itself may be unset, and it may return null. Both are refused before a
    // recogniser exists, so nothing needs closing yet.
    if (!ocr::texterkennungErstellen)
        throw ZustandsFehler(QStringLiteral("Die Texterkennung ist noch nicht verfügbar"));
    const std::shared_ptr<TextErkenner> erkenner = ocr::texterkennungErstellen();
    if (!erkenner)
        throw ZustandsFehler(QStringLiteral("Die Texterkennung ist noch nicht verfügbar"));
    std::exception_ptr fehler;
    try {
        QFuture<QList<int>> seitenF = seitenOhneText(b);
        const QList<int> seiten = co_await zukunft::warten(seitenF);
        QFuture<int> f = seitenErkennen(b, seiten, erkenner);
        co_await zukunft::warten(f);
    } catch (...) {
        fehler = std::current_exception();
    }
    QFuture<void> zu = erkenner->schliessen();
    // Unlike in freigabeAblauf, a failing release reaches the caller here.
    co_await zukunft::warten(zu);
    if (fehler)
        std::rethrow_exception(fehler);
}

}  // namespace

// The public functions move their arguments into the coroutine's parameters, which live as long as
// it runs.
QFuture<QList<int>> seitenOhneText(std::shared_ptr<PdfBearbeitung> b) { return ohneTextAblauf(std::move(b)); }

QFuture<int> seitenErkennen(std::shared_ptr<PdfBearbeitung> b, QList<int> seiten,
                            std::shared_ptr<TextErkenner> erkenner, std::function<void(int, int)> fortschritt) {
    return erkennenAblauf(std::move(b), std::move(seiten), std::move(erkenner), std::move(fortschritt));
}

QFuture<void> mitFreigabe(std::shared_ptr<TextErkenner> erkenner, std::function<QFuture<void>()> arbeit) {
    return freigabeAblauf(std::move(erkenner), std::move(arbeit));
}

QFuture<void> ohneTextErkennen(std::shared_ptr<PdfBearbeitung> b) { return stapelAblauf(std::move(b)); }

}  // namespace velmor::dokument_erkennung
