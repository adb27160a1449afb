#pragma once
// The host's printing service behind the channel "de.zomp.velmor_pdf/drucken",
// on Qt Print Support over CUPS. The application lays out and renders every
// sheet itself; here the printers are listed, a printer's printable area and
// resolution reported, its settings dialog shown (the settings kept per
// printer until the program ends), and a job is written sheet by sheet: each
// sheet's tiles drawn into their target rectangles on one page. The job is
// written to a private file first and handed to CUPS only when it ends, so
// that an aborted job never reaches the printer.

#include "plattform/kanal.h"

#include <QHash>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QPrinter>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

class QPainter;
class QWidget;

namespace velmor {

class DruckDienst {
public:
    explicit DruckDienst(QWidget* fenster);
    // Aborts an open job.
    ~DruckDienst();

    void behandeln(const MethodenAufruf& aufruf, const KanalRueckgabe& rueckgabe);

    bool auftragOffen() const { return bool(_auftrag); }

private:
    // What the settings dialog left for a printer.
    struct Einstellung {
        QPageLayout layout;
        QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
        QPrinter::ColorMode farbe = QPrinter::Color;
    };
    struct Auftrag;

    // A printer set up for `name` with its kept settings and the call's
    // `quer`, `grau` and `duplex`; null when CUPS does not know the printer.
    std::unique_ptr<QPrinter> _drucker(const QString& name, const KanalWert& argument) const;
    void _papier(const KanalWert& argument, const KanalRueckgabe& rueckgabe);
    void _eigenschaften(const KanalWert& argument, const KanalRueckgabe& rueckgabe);
    void _beginnen(const KanalWert& argument, const KanalRueckgabe& rueckgabe);
    void _blatt(const KanalWert& argument, const KanalRueckgabe& rueckgabe);
    void _seite(const KanalWert& argument, const KanalRueckgabe& rueckgabe);
    void _beenden(const KanalRueckgabe& rueckgabe);
    void _abbrechen();

    QPointer<QWidget> _fenster;
    // The replies of jobs handed over on a worker come back through it;
    // gone with the service, they are dropped.
    QObject _kontext;
    QHash<QString, Einstellung> _einstellungen;
    std::unique_ptr<Auftrag> _auftrag;
};

}  // namespace velmor
