#pragma once
// Signed PDF files for the tests and benchmarks of signature checking: a
// signature field on the first page and a signature dictionary with a
// placeholder, appended as an incremental update to any file, its byte
// range fixed and the CMS that `signieren` makes over the signed bytes
// written into the placeholder.

#include <QByteArray>
#include <QString>
#include <functional>

namespace velmor::test {

struct SignaturAngaben {
    QByteArray name = "(Erika Mustermann)";  // tokens as they stand in the file, left out when empty
    QByteArray zeit = "(D:20250101120000Z)";
    QByteArray grund = "(Abnahme)";
    QByteArray ort;  // no /Location when empty
    int platz = 8192;  // bytes of the placeholder
    QByteArray typ = "/Sig";  // /DocTimeStamp for a document time stamp
    QByteArray subFilter = "/adbe.pkcs7.detached";
    // Entries written after /Contents, as some signers place them.
    QByteArray nachContents;
    // The field joins the form and the page's annotations the file has
    // (both written directly in their dictionaries) instead of replacing them.
    bool dazu = false;
    // The document information the signer writes in the same update, as
    // many do on every update (/ModDate, /Producer): it replaces the object
    // the trailer names, or becomes a new one the trailer then names.
    QByteArray info;
};

// The signed bytes in, the DER of the CMS out.
using Signierer = std::function<QByteArray(const QByteArray& signiert)>;

QByteArray signiertesPdf(const QByteArray& pdf, const Signierer& signieren, const SignaturAngaben& angaben = {});

// One page whose signature field "Unterschrift1" holds a signature
// dictionary with a made-up byte range: signed as far as a reader of the
// form can tell, without any signature to check.
QByteArray seiteMitUnterschriftsfeld();

// Where the /Contents string of the last signature begins ("<") and ends
// (after ">").
std::pair<qsizetype, qsizetype> letzteLuecke(const QByteArray& pdf);

}  // namespace velmor::test
