#pragma once
// The host's one channel object: it owns the four method channels the
// application reaches the host through, holds the files that wait for the
// application to be ready, and asks the application before the window
// closes. The system channel is served here; printing, signing and text
// recognition by their services.

#include "main.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

class QWidget;

namespace velmor {

class DruckDienst;
class OcrDienst;
class SignierDienst;

class VelmorKanaele : public QObject {
    Q_OBJECT
public:
    static inline const QString systemKanal = QStringLiteral("de.zomp.velmor_pdf/system");
    static inline const QString druckKanal = QStringLiteral("de.zomp.velmor_pdf/drucken");
    static inline const QString signaturKanal = QStringLiteral("de.zomp.velmor_pdf/signatur");
    static inline const QString ocrKanal = QStringLiteral("de.zomp.velmor_pdf/ocr");

    // Opens the channels on the host's end of `bote`. `fenster` is closed
    // once the application allows it.
    VelmorKanaele(KanalBote* bote, QWidget* fenster, QObject* parent = nullptr);
    ~VelmorKanaele() override;

    // A dropped file (merge false) or a file handed over by a later start:
    // sent at once when the application is ready, else queued in arrival
    // order until its `bereit`.
    void DateiOeffnen(const QString& pfad, bool zusammenfuehren);

    // Asked for every close request of the window; true: close now.
    // Otherwise the application is asked (`schliessenAnfrage`) and the
    // window closed again once it allows it. Only a reply of false keeps
    // the window open; any other value, an error and a missing handler (not
    // implemented) let it close, for good. A close request while the
    // question is open is swallowed without asking again.
    bool SchliessenErlaubt();

    bool bereit() const { return _bereit; }
    bool frageOffen() const { return _frageOffen; }

private:
    void _system(const MethodenAufruf& aufruf, const KanalRueckgabe& rueckgabe);
    void _antwort(const KanalErgebnis& ergebnis);

    struct Eintrag {
        QString pfad;
        bool zusammenfuehren;
    };

    QPointer<QWidget> _fenster;
    std::unique_ptr<MethodChannel> _systemKanal;
    std::unique_ptr<MethodChannel> _druckKanal;
    std::unique_ptr<DruckDienst> _druckDienst;
    std::unique_ptr<MethodChannel> _ocrKanal;
    std::unique_ptr<OcrDienst> _ocrDienst;
    std::unique_ptr<MethodChannel> _signaturKanal;
    std::unique_ptr<SignierDienst> _signierDienst;
    bool _bereit = false;
    QList<Eintrag> _warteschlange;
    bool _schliessenErlaubt = false;
    bool _frageOffen = false;
};

}  // namespace velmor
