#pragma once
// The engine documents of a document model and their pages, as the user-
// interface thread sees them: plain records over a document handle of the
// engine thread (plattform/engine_arbeiter.h). Documents and pages are told
// apart by identity; they only exist behind std::shared_ptr<const …>, so
// page lists, maps and bookmarks compare the pointers.

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace velmor {

class AnsichtDokument;

class QuellDokument;
class QuellSeite;
using QuellDokumentPtr = std::shared_ptr<const QuellDokument>;
using QuellSeitePtr = std::shared_ptr<const QuellSeite>;

// A document opened on the engine thread for a model: its handle, its
// unique engine name and the measures of its pages as the engine gives
// them when it was loaded (read from the page tree where the engine reads
// it no other way). Closing the handle is the owning model's job.
class QuellDokument {
    struct Zugang {
        explicit Zugang() = default;
    };

public:
    // One page as the file has it: shown width and height in points (its
    // /Rotate applied) and that rotation in clockwise quarter turns.
    struct Mass {
        double breite = 0;
        double hoehe = 0;
        int drehung = 0;
        bool operator==(const Mass&) const = default;
    };

    // What a viewer can show of it without opening it again: the viewer's
    // document over the same engine document, and the bytes that engine
    // document was loaded from.
    struct Ansicht {
        std::shared_ptr<AnsichtDokument> dokument;
        QByteArray geladen;
        // The file as it was opened, when the engine read it with a
        // corrected cross-reference section after it (`geladen`): shown,
        // it is the same document.
        std::optional<QByteArray> datei{};
    };

    // `rohdaten`: the bytes the own object reader can read for this
    // document (the file, or for a protected file a copy without its
    // security); none for a document no file stands behind.
    static QuellDokumentPtr neu(qint64 handle, QString name, QList<Mass> seiten,
                                std::optional<QByteArray> rohdaten = std::nullopt,
                                std::optional<Ansicht> ansicht = std::nullopt);

    QuellDokument(Zugang, qint64 handle, QString name, QList<Mass> seiten, std::optional<QByteArray> rohdaten,
                  std::optional<Ansicht> ansicht);
    QuellDokument(const QuellDokument&) = delete;
    QuellDokument& operator=(const QuellDokument&) = delete;

    qint64 handle() const { return _handle; }
    // "7:Bericht.pdf", "neu:12", …
    const QString& name() const { return _name; }
    int seitenzahl() const { return static_cast<int>(_seiten.size()); }
    const QList<Mass>& masse() const { return _seiten; }
    const std::optional<QByteArray>& rohdaten() const { return _rohdaten; }
    // The viewer's document over this engine document when `gezeigt` are
    // the very bytes it was loaded from (a viewer showing other bytes must
    // open them itself); null otherwise.
    std::shared_ptr<AnsichtDokument> ansichtFuer(const QByteArray& gezeigt) const;

    // New page objects for every page, in order, with the file's rotation.
    static QList<QuellSeitePtr> seiten(const QuellDokumentPtr& dokument);

private:
    qint64 _handle;
    QString _name;
    QList<Mass> _seiten;
    std::optional<QByteArray> _rohdaten;
    std::optional<Ansicht> _ansicht;
};

// A page of an engine document with the rotation it is shown in.
class QuellSeite {
    struct Zugang {
        explicit Zugang() = default;
    };

public:
    static QuellSeitePtr neu(QuellDokumentPtr dokument, int nummer, double breite, double hoehe, int drehung);
    QuellSeite(Zugang, QuellDokumentPtr dokument, int nummer, double breite, double hoehe, int drehung);
    QuellSeite(const QuellSeite&) = delete;
    QuellSeite& operator=(const QuellSeite&) = delete;

    const QuellDokumentPtr& dokument() const { return _dokument; }
    // 1-based page number in its document.
    int nummer() const { return _nummer; }
    // Width and height as shown, in points.
    double breite() const { return _breite; }
    double hoehe() const { return _hoehe; }
    // Clockwise quarter turns, 0 … 3.
    int drehung() const { return _drehung; }

    // The same page shown with the rotation `q` (any integer, taken modulo
    // 4): width and height swap when the turn changes by an odd count.
    QuellSeitePtr mitDrehung(int q) const;

private:
    QuellDokumentPtr _dokument;
    int _nummer;
    double _breite;
    double _hoehe;
    int _drehung;
};

}  // namespace velmor
