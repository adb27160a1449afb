/*
 * Supplies the replaceable functions through which the editor reaches its edit model and the mail
 * sending. The standard set mostly forwards to the model, and asynchronous steps hold the model
 * until they end. One table, built on first use, serves all callers by mutable reference, so
 * replacing an entry affects every later lookup. Entries that standard() does not assign have to
 * be tested before a call.
 */
#include "screens/pdf_editor_dienste.h"

#include "data/dokument/pdf_bearbeitung.h"

namespace velmor {

PdfEditorDienste PdfEditorDienste::standard() {
    PdfEditorDienste d;
    d.speichern = [](std::shared_ptr<PdfBearbeitung> b) { return b->speichern(); };
    // Both flags are off, unlike in a normal save, and only the PDF bytes of the result are passed
    // on.
    d.ansichtSchreiben = [](std::shared_ptr<PdfBearbeitung> b) {
        return b->speichern(false, false).then([](const SpeicherErgebnis& e) { return e.pdf; });
    };
    d.drehen = [](PdfBearbeitung& b, const QSet<int>& seiten, bool imUhrzeigersinn, bool halb) {
        b.drehen(seiten, imUhrzeigersinn, halb);
    };
    d.verschieben = [](PdfBearbeitung& b, int von, int nach) { b.verschieben(von, nach); };
    d.loeschen = [](PdfBearbeitung& b, const QSet<int>& seiten) { b.loeschen(seiten); };
    d.extrahieren = [](std::shared_ptr<PdfBearbeitung> b, const QSet<int>& seiten) {
        // The model stays alive until its pages are written.
        return b->extrahieren(seiten).then([b](QByteArray daten) { return daten; });
    };
    d.aufteilen = [](std::shared_ptr<PdfBearbeitung> b, const QSet<int>& seiten, int spalten, int zeilen,
                     bool inhaltEntfernen) {
        // No cut positions are given, so columns and rows alone describe the split. The empty
        // continuation exists for its capture, which keeps the model alive meanwhile.
        return b->seitenAufteilen(seiten, spalten, zeilen, std::nullopt, std::nullopt, inhaltEntfernen)
            .then([b] {});
    };
    d.normalisieren = [](std::shared_ptr<PdfBearbeitung> b, double breite, double hoehe, bool lageBeibehalten) {
        return b->seitenNormalisieren(breite, hoehe, lageBeibehalten).then([b](int zahl) { return zahl; });
    };
    // Recognition of form-like areas is not part of this build: without it
    // the editor says so when asked and never tries by itself.
    d.mailSenden = [](const QList<MailAnhang>& anhaenge, const QString& betreff) {
        return mail_senden::dateienPerMailSenden(anhaenge, betreff);
    };
    return d;
}

PdfEditorDienste& pdfEditorDienste() {
    static PdfEditorDienste d = PdfEditorDienste::standard();
    return d;
}

}  // namespace velmor
