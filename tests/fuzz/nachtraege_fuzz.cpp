// The own save passes over whole files: each either fails with one of the
// system's errors or gives an update that, appended, leaves every byte
// before it in place and reads back as a file with one more section.
#include "data/anmerkungen/anmerkungen_nachtrag.h"
#include "data/dokument/dokument_werkzeuge.h"
#include "kern/fehler.h"
#include "data/formular/formular_nachtrag.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/struktur/struktur_nachtrag.h"
#include "fuzz_pruefen.h"

#include <cstdint>
#include <functional>

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    const QByteArray pdf(reinterpret_cast<const char*>(daten), static_cast<qsizetype>(groesse));
    const auto feld = [](FeldTyp typ, const QString& wert = {}) {
        return std::make_shared<const FormFeld>(FormFeld{.name = "F", .typ = typ, .wert = wert});
    };
    const QMap<QString, FormFeldZeiger> felder{{"f0x0", feld(FeldTyp::text)},
                                               {"f0x1", feld(FeldTyp::optionsfeld, "Ja")},
                                               {"f0x2", feld(FeldTyp::bild, "jpeg:2x1:/9j/")},
                                               {"f0x3", feld(FeldTyp::schaltflaeche)}};
    const QList<std::function<PdfNachtrag()>> durchgaenge{
        [&] { return dokument_werkzeuge::papierUnterlegen(pdf, {{0, 0x336699}, {1, 0xFFFFFF}}); },
        [&] { return anmerkungen_nachtrag::annotationenIndirekt(pdf); },
        [&] { return anmerkungen_nachtrag::korrekturenSchreiben(pdf); },
        [&] {
            return formular_nachtrag::acroFormSchreiben(pdf, felder, {{"F", "qr"}}, {{"F", "jpeg:1x1:AA=="}},
                                                        {{"F", "Ja"}}, {"F", "G"}, {{"G", "b"}});
        },
        // The file as the source of its own first two pages.
        [&] {
            return formular_nachtrag::feldElternUebernehmen(
                pdf, {formular_nachtrag::SeitenUrsprung{0, 1}, formular_nachtrag::SeitenUrsprung{0, 2}}, {{0, pdf}});
        },
        [&] {
            return struktur_nachtrag::lesezeichenSchreiben(pdf, {{.seite = 0, .titel = "a"},
                                                                 {.ebene = 3, .oben = 10, .seite = 0, .titel = "b"}});
        },
        [&] { return struktur_nachtrag::linkZieleSchreiben(pdf); },
        [&] { return anmerkungen_nachtrag::antwortenVerknuepfen(pdf); },
        [&] { return formular_nachtrag::tabReihenfolgeSchreiben(pdf, "R"); },
        [&] { return struktur_nachtrag::seitenbeschriftungenSchreiben(pdf, "<< /Nums [0 << /S /D >>] >>"); },
        [&] { return struktur_nachtrag::metadatenSchreiben(pdf, {{"Title", "T"}}); },
    };
    for (const auto& durchgang : durchgaenge) {
        PdfNachtrag nachtrag;
        try {
            nachtrag = durchgang();
        } catch (const Fehler&) {
            continue;
        }
        if (nachtrag.leer())
            continue;
        QByteArray neu = pdf;
        nachtrag.anhaengenAn(neu);
        FUZZ_PRUEFEN(neu.startsWith(pdf));
        try {
            const PdfRoh vorher(pdf);
            const PdfRoh nachher(neu);
            FUZZ_PRUEFEN(nachher.startxref() == pdf.size() + nachtrag.bytes().indexOf("xref\n0 1\n"));
            FUZZ_PRUEFEN(nachher.groesse() >= vorher.groesse());
        } catch (const Fehler&) {
            // A file whose own cross-reference chain is broken behind its
            // newest section stays as broken.
        }
    }
    return 0;
}
