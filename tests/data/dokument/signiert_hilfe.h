/*
 * Signs a test PDF in memory: a new ID is made and read back, the signature field is prepared, and
 * the CMS signature over the prepared bytes is put in.
 */
#pragma once

#include "data/signatur/cms.h"
#include "data/signatur/digitale_id.h"
#include "data/signatur/pkcs12.h"
#include "data/signieren/signatur_vorbereiten.h"

#include <QByteArray>
#include <QDateTime>

namespace velmor::test {

// `pdf` signed visibly on its first page with a fresh self-made digital ID,
// certified when `zertifizieren`.
inline QByteArray signiertMitNeuerId(const QByteArray& pdf, bool zertifizieren = false) {
    // Creating and reading must use the same password.
    const Pfx pfx = Pfx::lesen(digitale_id::_erstellen("Test", "Velmor", "", "Kennwort", QDateTime::currentDateTimeUtc()),
                               "Kennwort");
    signatur::SignaturAngaben angaben;
    angaben.name = "Erika Muster";
    angaben.grund = "Freigabe";
    angaben.rechteck = PdfRechteck{72, 72, 252, 112};
    angaben.stil.grafik = SignaturGrafik::name;
    angaben.zertifizieren = zertifizieren;
    // The order is fixed: v supplies the bytes to sign and then takes the finished signature.
    const signatur::SignaturVorbereitung v = signatur::signaturVorbereiten(pdf, angaben);
    return v.einsetzen(cms::cmsSignieren(v.zuSignieren(), pfx, false));
}

}  // namespace velmor::test
