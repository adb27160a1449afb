/*
 * Turns the open document into Word, Excel, PowerPoint, text or image files. An export first
 * checks the permissions, then asks about a lost open password, then gathers what it needs by
 * value and starts one of the free coroutines as a busy step. These coroutines share one course:
 * write the PDF bytes, convert them, look whether the editor still lives, offer the result for
 * saving and report success. They hold the document through a shared pointer, but the context
 * through a raw one, which may be used only after the guarded widget has been found alive.
 */
#include "screens/editor/exportieren.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/umwandlung/excel_export.h"
#include "data/umwandlung/powerpoint_export.h"
#include "data/umwandlung/word_export.h"
#include "l10n/sprache.h"
#include "widgets/datei_dialoge.h"
#include "widgets/seiten_dialoge.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace velmor {

namespace {

// Functions instead of constants, so that the text is translated when it is needed and not while
// the program starts.
QString keinKopieren() { return sprache::tr("Die Berechtigungen dieses PDFs erlauben kein Kopieren"); }
QString keinBildExport() { return sprache::tr("Die Berechtigungen dieses PDFs erlauben keinen Bild-Export"); }

// The document as the exports read it: unprotected, with the own
// annotations and fields.
zukunft::Ablauf<QByteArray> exportBytes(std::shared_ptr<PdfBearbeitung> b) {
    // The parameter keeps the document alive until saving has ended, even if the editor lets go of
    // it meanwhile.
    QFuture<SpeicherErgebnis> f = dokument_speichern::speichern(*b, true, false);
    co_return (co_await zukunft::warten(f)).pdf;
}

// The busy steps below take everything by value: a coroutine keeps its
// parameters, not the captures of a lambda that may be gone.

zukunft::Ablauf<void> paketSchreiben(std::shared_ptr<PdfBearbeitung> b,
                                     std::function<QFuture<QByteArray>(QByteArray, export_::ExportFortschritt)> umwandeln,
                                     export_::ExportFortschritt fortschritt, QString name, QString gespeichert,
                                     QPointer<QWidget> selbst, EditorKontext* k) {
    QFuture<QByteArray> pdfF = exportBytes(b);
    const QByteArray pdf = co_await zukunft::warten(pdfF);
    QFuture<QByteArray> paketF = umwandeln(pdf, fortschritt);
    const QByteArray paket = co_await zukunft::warten(paketF);
    // The order matters: `k` is a raw pointer into the editor, so the guarded widget is tested
    // first and `k` is not touched once that is gone. The same test stands after each long wait in
    // these coroutines.
    if (!selbst || k->endet())
        co_return;
    QFuture<bool> gesichertF = datei_dialoge::bytesSpeichern(paket, name);
    const bool gesichert = co_await zukunft::warten(gesichertF);
    // The save dialog was another wait, so the editor is checked anew. A false result means
    // nothing was saved and therefore nothing is reported.
    if (gesichert && selbst && !k->endet())
        k->_meldung(gespeichert);
}

// The converter yields one text per page. From these come both the composed file and the word
// count in the message.
zukunft::Ablauf<void> textSchreiben(std::shared_ptr<PdfBearbeitung> b, QString name, QPointer<QWidget> selbst,
                                    EditorKontext* k) {
    QFuture<QByteArray> pdfF = exportBytes(b);
    const QByteArray pdf = co_await zukunft::warten(pdfF);
    QFuture<QStringList> texteF = export_::seitenTexte(pdf);
    const QStringList texte = co_await zukunft::warten(texteF);
    const QString text =
        export_::textZusammensetzen(texte, [](int seite) { return sprache::tr("--- Seite {0} ---", {seite}); });
    // Counted from the bare page texts, so the words of the page headings do not add to the
    // number. The blank between pages keeps neighbours apart: pages ending in "eins" and beginning
    // with "zwei" give two words, not one.
    const int woerter = export_::woerterZaehlen(texte.join(u' '));
    if (!selbst || k->endet())
        co_return;
    QFuture<bool> gesichertF = datei_dialoge::textSpeichern(text, name);
    const bool gesichert = co_await zukunft::warten(gesichertF);
    if (gesichert && selbst && !k->endet())
        k->_meldung(sprache::tr("Text gespeichert ({0} Wörter)", {woerter}));
}

zukunft::Ablauf<void> bilderSchreiben(std::shared_ptr<PdfBearbeitung> b, QString stamm, BildExportWahl wahl,
                                      QList<int> seiten, export_::ExportFortschritt fortschritt,
                                      QPointer<QWidget> selbst, EditorKontext* k) {
    QFuture<QByteArray> pdfF = exportBytes(b);
    const QByteArray pdf = co_await zukunft::warten(pdfF);
    QFuture<QList<export_::ExportDatei>> bilderF =
        export_::seitenAlsBilder(pdf, stamm, wahl.dpi, wahl.format, fortschritt, seiten);
    const QList<export_::ExportDatei> bilder = co_await zukunft::warten(bilderF);
    if (!selbst || k->endet())
        co_return;
    // The converter's files are repacked into the type the dialog takes, so that all images are
    // saved through one question instead of one per page.
    QList<BenannteDatei> dateien;
    for (const export_::ExportDatei& d : bilder)
        dateien.append({d.daten, d.name});
    QFuture<std::optional<QString>> gesichertF = datei_dialoge::dateienSpeichern(dateien);
    const std::optional<QString> gesichert = co_await zukunft::warten(gesichertF);
    // The answer is the place where the files went, and it is shown to the user; without one there
    // is no message.
    if (gesichert && selbst && !k->endet())
        k->_meldung(sprache::tr("Gespeichert: {0}", {*gesichert}));
}

}  // namespace

bool kopierenErlaubt(EditorKontext& k) { return k._verfuegbar(k._b().daten().rechte.kopieren, keinKopieren()); }
QString EditorExportieren::_dateiStamm() const { return export_::sichererDateiname(_k._basisName()); }

// The returned function owns copies of the guard and the pointer and does not refer to this
// object, because a converter may keep calling it for as long as it runs.
export_::ExportFortschritt EditorExportieren::_fortschritt() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    EditorKontext* k = &_k;
    return [selbst, k](int erledigt, int gesamt) {
        // The converters may report from a worker: the message bar is
        // touched on its own thread only.
        if (!selbst)
            return;
        // Called from a worker, this is queued and runs later in the widget's thread. The editor
        // can end in between, which is why the inner function checks again instead of relying on
        // the test above.
        QMetaObject::invokeMethod(selbst.data(), [selbst, k, erledigt, gesamt] {
            if (selbst && !k->endet())
                k->_meldung(sprache::tr("Seite {0} von {1} …", {erledigt, gesamt}));
        });
    };
}

zukunft::Ablauf<bool> EditorExportieren::_ohneSchutzErlaubt() {
    // Only an open password is lost: what the permissions forbid, the
    // guards of the exports refuse already.
    const std::optional<KennwortSchutz>& schutz = _k._b().daten().schutz;
    // A document without protection, or with restricted permissions but no password for opening,
    // passes without a question.
    if (!schutz || !schutz->mitOeffnenKennwort())
        co_return true;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<bool> frage = seiten_dialoge::bestaetigen(
        _k.dialogEltern(),
        sprache::tr("Dieses PDF ist mit einem Kennwort geschützt. Die exportierte Datei kann keinen Kennwortschutz "
                    "tragen und wird ohne ihn gespeichert."),
        sprache::tr("Export ohne Kennwort"));
    const bool ja = co_await zukunft::warten(frage);
    // A yes counts only while the editor still lives. Callers rely on this: after true they use
    // `_k` at once without a check of their own.
    co_return ja && selbst && !_k.endet();
}

// The parameters are taken by value because the coroutine suspends at the password question, by
// which time the caller's temporaries may be gone. Permission comes first, so nobody is asked
// about a password for an export that is refused anyway.
zukunft::Ablauf<void> EditorExportieren::_paketExport(bool erlaubt, QString verweigert, Umwandlung umwandeln,
                                                      QString endung, QString gespeichert) {
    if (!erlaubt) {
        _k._meldung(verweigert);
        co_return;
    }
    QFuture<bool> ohneSchutz = _ohneSchutzErlaubt();
    if (!co_await zukunft::warten(ohneSchutz))
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    EditorKontext* k = &_k;
    // From here on the step works with these copies. The lambda below captures them and not this
    // object, and the shared pointer keeps the document for as long as the conversion lasts.
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    const QString name = _dateiStamm() + endung;
    const export_::ExportFortschritt fortschritt = _fortschritt();
    QFuture<bool> lauf = _k._ausfuehren([=] {
        return QFuture<void>(paketSchreiben(b, umwandeln, fortschritt, name, gespeichert, selbst, k));
    });
    co_await zukunft::warten(lauf);
}

zukunft::Ablauf<void> EditorExportieren::_wordExport() {
    // Fetched now and stored in the converter, which runs only after the document has been
    // written.
    const QString titel = _k._basisName();
    QFuture<void> f = _paketExport(
        _k._b().daten().rechte.kopieren, keinKopieren(),
        [titel](QByteArray pdf, export_::ExportFortschritt fortschritt) {
            return word_export::pdfAlsWord(std::move(pdf), titel, std::move(fortschritt));
        },
        QStringLiteral(".docx"), sprache::tr("Als Word-Datei gespeichert"));
    co_await zukunft::warten(f);
}

zukunft::Ablauf<void> EditorExportieren::_excelExport() {
    QFuture<void> f = _paketExport(
        _k._b().daten().rechte.kopieren, keinKopieren(),
        [](QByteArray pdf, export_::ExportFortschritt fortschritt) {
            return excel_export::pdfAlsExcel(std::move(pdf), std::move(fortschritt));
        },
        QStringLiteral(".xlsx"), sprache::tr("Als Excel-Datei gespeichert"));
    co_await zukunft::warten(f);
}

zukunft::Ablauf<void> EditorExportieren::_powerpointExport() {
    const QString titel = _k._basisName();
    // Slides need both rights, printing and copying, and the refusal speaks of the image export.
    // The reference is read before the first wait and not afterwards.
    const PdfRechte& r = _k._b().daten().rechte;
    QFuture<void> f = _paketExport(
        r.drucken && r.kopieren, keinBildExport(),
        [titel](QByteArray pdf, export_::ExportFortschritt fortschritt) {
            return powerpoint_export::pdfAlsPowerPoint(std::move(pdf), titel, std::move(fortschritt));
        },
        QStringLiteral(".pptx"), sprache::tr("Als PowerPoint-Datei gespeichert"));
    co_await zukunft::warten(f);
}

// Follows the same order as _paketExport, but has its own step, because the message needs the word
// count, which is known only after the conversion.
zukunft::Ablauf<void> EditorExportieren::_textExport() {
    if (!kopierenErlaubt(_k))
        co_return;
    QFuture<bool> ohneSchutz = _ohneSchutzErlaubt();
    if (!co_await zukunft::warten(ohneSchutz))
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    EditorKontext* k = &_k;
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    const QString name = _dateiStamm() + QStringLiteral(".txt");
    QFuture<bool> lauf = _k._ausfuehren([=] { return QFuture<void>(textSchreiben(b, name, selbst, k)); });
    co_await zukunft::warten(lauf);
}

// The one export with a dialog of its own. It comes after the permission and password questions,
// so the user does not choose settings in vain.
zukunft::Ablauf<void> EditorExportieren::_bilderExport() {
    const PdfRechte& r = _k._b().daten().rechte;
    if (!r.drucken || !r.kopieren) {
        _k._meldung(keinBildExport());
        co_return;
    }
    QFuture<bool> ohneSchutz = _ohneSchutzErlaubt();
    if (!co_await zukunft::warten(ohneSchutz))
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    EditorKontext* k = &_k;
    // Decided before the dialog, since it determines whether marked pages are offered, and used
    // again below so that the answer "markiert" counts only if it was on offer.
    const bool markiert = _k.modus() == EditorModus::seiten && !_k.seitenAuswahl().isEmpty();
    QFuture<std::optional<BildExportWahl>> wahlF = seiten_dialoge::bildExportDialog(_k.dialogEltern(), markiert);
    const std::optional<BildExportWahl> wahl = co_await zukunft::warten(wahlF);
    if (!wahl || !selbst || _k.endet())
        co_return;
    QList<int> seiten;
    if (wahl->seiten == u"aktuell") {
        seiten << _k._seitenIndex();
    } else if (wahl->seiten == u"markiert" && markiert) {
        // The selection may be in any order, while the images should follow the document: 5, 2, 5
        // becomes 2, 5.
        seiten = _k.seitenAuswahl();
        std::sort(seiten.begin(), seiten.end());
        // std::unique removes only neighbouring duplicates, so it depends on the sorting in the
        // line above.
        seiten.erase(std::unique(seiten.begin(), seiten.end()), seiten.end());
    } else {
        // Any other answer means the whole document; three pages give the indices 0, 1 and 2.
        for (int i = 0; i < _k._b().seitenzahl(); ++i)
            seiten << i;
    }
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    const QString stamm = _dateiStamm();
    const export_::ExportFortschritt fortschritt = _fortschritt();
    // A plain copy for the lambda, which outlives the optional it came from.
    const BildExportWahl w = *wahl;
    QFuture<bool> lauf =
        _k._ausfuehren([=] { return QFuture<void>(bilderSchreiben(b, stamm, w, seiten, fortschritt, selbst, k)); });
    co_await zukunft::warten(lauf);
}

}  // namespace velmor
