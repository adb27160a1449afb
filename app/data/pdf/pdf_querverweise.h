#pragma once
// Objects of a PDF file found through its cross-reference data: the
// classic tables and the cross-reference streams of the last update and of
// every earlier one it names (/Prev, /XRefStm), and objects kept in object
// streams. Unlike PdfObjekte, which scans the whole file, this reads only
// what is asked for: the page tree of a file of a hundred megabytes costs a
// few hundred kilobytes of reading.
//
// It repairs nothing. When the file has no usable cross-reference data, or
// an entry leads somewhere else than to the object it names, it says so
// (lesen() gives none, fehlerhaft() turns true), and the caller turns to
// the scanning reader.
//
// Not thread-safe: parsed objects and object streams are cached inside. A
// thread of its own reads through a branch (zweig()).

#include "data/pdf/pdf_objekte.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velmor {

class PdfQuerverweise : public PdfObjektZugriff<PdfQuerverweise> {
public:
    // None when the file has no cross-reference data this reader can follow
    // (no startxref, a section that does not parse, a filter other than
    // Flate or a predictor other than PNG and TIFF with a byte per component).
    static std::optional<PdfQuerverweise> lesen(const QByteArray& text);

    // The /Root of the newest trailer, and the /Info of the trailer that
    // gave it.
    std::optional<PdfVerweis> wurzel() const { return _wurzel; }
    std::optional<PdfVerweis> info() const { return _info; }
    qsizetype eintraege() const { return _eintraege.size(); }
    // The newest trailer's /Encrypt and /ID as written; none without them.
    const std::optional<PdfWert>& verschluesselung() const { return _verschluesselung; }
    const std::optional<PdfWert>& kennung() const { return _kennung; }
    // The sections read, the newest first: where each stands, the numbers
    // its own entries name (in use or free, those of a stream it names with
    // /XRefStm included) and its trailer's /Info. What each update of the
    // file writes, as the tables say.
    struct Abschnitt {
        qint64 ort = 0;
        QList<qint64> nummern;
        std::optional<PdfVerweis> info;
        // The offsets its entries give to objects in use at an offset.
        QList<qint64> textOrte;
    };
    // The object whose header stands at the offset `ort`, as an entry of
    // some section puts it there (an older version of an object included):
    // whole, or with its top level only. None when no object reads there.
    std::optional<PdfWert> objektBeiOrt(qint64 ort, bool nurOben = false) const {
        if (ort <= 0 || ort >= _text.size())
            return std::nullopt;
        return _objektBei(qsizetype(ort), -1, nullptr, nurOben);
    }
    const std::vector<Abschnitt>& abschnitte() const { return _abschnitte; }
    // Objects that a section's table puts in use elsewhere than the cross-
    // reference stream it names (/XRefStm): readers differ in which one
    // they take.
    const QSet<qint64>& zweideutig() const { return _zweideutig; }

    // The object, parsed; none when the tables do not name it (a free or
    // missing object) or when it cannot be read (then fehlerhaft()).
    std::optional<PdfWert> objekt(qint64 nummer) const;
    // The object with a dictionary's top level only (PdfParser::wertOben),
    // for a look at its keys: the whole object when it is kept already.
    // Kept itself never; a failure to read it counts as in objekt().
    std::optional<PdfWert> objektOben(qint64 nummer) const;

    // An object the tables name could not be read where they say it is:
    // the tables do not describe this file, and what was read through them
    // must not be trusted.
    bool fehlerhaft() const { return _fehlerhaft; }

    // Every object the tables name in use: those at an offset of the file
    // into `imText` (number to offset), those kept in object streams into
    // `imStrom`; the generation of those at an offset that have another
    // than 0 into `generationen`.
    void eintraegeAufteilen(QHash<qint64, qint64>& imText, QSet<qint64>& imStrom,
                            QHash<qint64, int>& generationen) const;
    // Where the tables put an object in use: at an offset of the file
    // (index −1), or as the index-th object of the object stream numbered
    // `ort`. None for a free object and for one they do not name.
    struct Lage {
        qint64 ort = 0;
        qint32 index = -1;
        bool operator==(const Lage&) const = default;
    };
    std::optional<Lage> lage(qint64 nummer) const;
    // Every number the tables name, in use or free.
    QList<qint64> nummern() const;
    // Whether the object at an offset of the file is a stream.
    bool istStrom(qint64 nummer) const;
    // As PdfObjekte::endobjImStrom: the stream's /Length does not lead to
    // its "endstream", and its data up to there hold an "endobj".
    bool endobjImStrom(qint64 nummer) const;
    // As PdfObjekte::ueberStromEnde.
    bool ueberStromEnde(qint64 nummer) const;
    // The data of the stream object at an offset of the file: decoded as
    // object streams are (Flate, PNG and TIFF predictors), or with `roh` as
    // stored; none for an object that is no stream, another filter, or more
    // than `max` bytes.
    std::optional<QByteArray> stromDaten(qint64 nummer, qint64 max, bool roh = false) const;
    // Bounds for reading a file nobody vouches for, set before its objects
    // are read: what its object streams may inflate to in all, and how many
    // bytes of object text its reads may parse in all. Once that is spent,
    // further objects read as unreadable (fehlerhaft()): a file whose
    // objects nest inside each other's strings would otherwise cost the
    // square of its size.
    void begrenzen(qint64 stroeme, qint64 arbeit);

    // The text of an object kept in an object stream, up to the next
    // object's; none when the stream cannot be read or does not hold it.
    std::optional<QByteArray> stromObjektText(qint64 nummer) const;

    // One cross-reference stream section on its own, as an update appended
    // to a file writes it: its entries and its dictionary. None when no such
    // stream stands at `ort` or it does not read.
    struct StromAbschnitt {
        QHash<qint64, qint64> imText;     // number → offset
        QHash<qint64, int> generationen;  // of those in imText, where not 0
        QSet<qint64> imStrom;             // kept in object streams
        qsizetype dictStart = 0, dictEnde = 0;  // the dictionary, "<<" to past ">>"
    };
    static std::optional<StromAbschnitt> stromAbschnitt(const QByteArray& text, qsizetype ort);

    // Objects parsed by readers of the revisions of one file: each reader
    // reads the file's bytes up to the end of its revision, and an object
    // at an offset reads the same in every one that holds its text and
    // what follows it closely. A file of a thousand revisions has each
    // object parsed once for all of them, not once for each revision.
    class GeteilteObjekte {
    public:
        std::optional<PdfWert> finden(qsizetype start, qsizetype textLaenge, qsizetype& ende) const;
        void ablegen(qsizetype start, const PdfWert& wert, qsizetype ende, qsizetype textLaenge);

    private:
        mutable std::mutex _sperre;
        QHash<qsizetype, std::pair<PdfWert, qsizetype>> _werte;
    };
    // Parses through `geteilt` from now on; the bytes of every reader that
    // shares it must be the beginnings of one file's bytes.
    void teilen(std::shared_ptr<GeteilteObjekte> geteilt) { _geteilt = std::move(geteilt); }

    // The header "n g obj" at an offset, after a short run of whitespace and
    // comments there: its number, generation, where the number starts and
    // where the object's text begins.
    struct Kopf {
        qint64 nummer = 0;
        qsizetype anfang = 0;
        int generation = 0;
        qsizetype ende = 0;
    };
    static std::optional<Kopf> kopfBei(QByteArrayView text, qsizetype ort);

    // The tables as they should read where an entry puts its object beside
    // its header (a writer that miscounted the offset): each such object is
    // found as the scanning reader finds objects, by its header nearest to
    // the offset within `umkreis` bytes, else by its last header in the
    // file. `nachtrag` is a cross-reference section with those entries
    // (its /Prev the file's newest section) for the file's end: appended,
    // the file names every object where it stands, and every reader, the
    // engine too, finds what the scanning reader finds. `versetzt` holds the
    // numbers of all such entries, found or not; both empty for a file whose
    // entries all hold.
    struct Berichtigung {
        QByteArray nachtrag;
        QSet<qint64> versetzt;
        // Those of `versetzt` whose header was found somewhere.
        QSet<qint64> gefunden;
    };
    static constexpr qsizetype umkreis = 4096;
    Berichtigung berichtigung() const;

    // Reads the object streams the tables name on several threads at once,
    // as far as maxVorab reaches, for a reader that will ask for objects
    // spread over most of them (the page tree with its annotations). A
    // stream that cannot be read here is tried again when asked for.
    void stroemeVorab() const;

    // A reader of the same file for another thread: it starts from what
    // this one has read and draws on the same budget, and keeps its own
    // caches. zweigUebernehmen() takes back what a branch learnt: the
    // object streams it read, and whether the tables failed it.
    PdfQuerverweise zweig() const;
    void zweigUebernehmen(const PdfQuerverweise& zweig) const;

    // The most a single object's text may take, what all object streams
    // together may inflate to, and what of that stroemeVorab() may take.
    static constexpr qsizetype maxObjektText = 4'194'304;
    static constexpr qint64 maxStroemeGesamt = 268'435'456;
    static constexpr qint64 maxVorab = 67'108'864;
    // Fewer object streams are read one by one.
    static constexpr qsizetype vorabAb = 4;

private:
    struct Eintrag {
        qint64 ort = 0;       // offset in the file, or the number of the object stream
        qint32 index = -1;    // -1: at `ort` in the file; else the index in that object stream
        qint32 generation = 0;  // of an object at `ort` in the file
    };
    struct Strom {
        QByteArray daten;
        QHash<qint64, qsizetype> lage;  // object number → offset in `daten`
        std::vector<qsizetype> anfaenge;  // the offsets of `lage`, sorted
        bool lesbar = false;
    };

    explicit PdfQuerverweise(QByteArray text) : _text(std::move(text)) {}
    bool _abschnittLesen(qint64 ort, QHash<qint64, bool>& besucht, int tiefe);
    bool _tabelleLesen(qsizetype ort, QHash<qint64, bool>& besucht, int tiefe);
    bool _stromAbschnittLesen(qsizetype ort);
    void _trailerMerken(const PdfDict& trailer);
    // One object read afresh, whole or with its top level only.
    std::optional<PdfWert> _lesen(qint64 nummer, bool nurOben) const;
    // The value of the object whose header "n g obj" stands at `ort`, after
    // a short run of whitespace and comments there, and where its text
    // continues; none when no such header is there.
    std::optional<PdfWert> _objektBei(qsizetype ort, qint64 nummer, qsizetype* danach = nullptr,
                                      bool nurOben = false) const;
    // The data of the stream whose dictionary ends at `nachDict`, decoded
    // (Flate, PNG predictors, the TIFF predictor for bytes); none for anything else.
    std::optional<QByteArray> _stromDaten(const PdfDict& dict, qsizetype nachDict, qint64 max) const;
    // The stored bytes of that stream; none when no "stream" follows.
    std::optional<QByteArrayView> _stromRoh(const PdfDict& dict, qsizetype nachDict) const;
    // Where a stream's data start when the "stream" keyword follows its
    // dictionary, which ends at `nachDict`; none without the keyword.
    std::optional<qsizetype> _datenAnfang(qsizetype nachDict) const;
    const Strom& _objektStrom(qint64 nummer) const;
    // The object stream `nummer` read and indexed, its inflated size taken
    // from `budget`; reads only the file's bytes, so several may be built
    // at once.
    std::shared_ptr<Strom> _stromBauen(qint64 nummer, std::atomic<qint64>& budget) const;
    // Where the first "endstream" at or after `ab` stands; -1 when none
    // follows. The file is searched once, when a stream is first met whose
    // length must be found that way: searched from each such stream, a file
    // of many of them and no end after them took time in their number times
    // its size.
    qsizetype _naechstesStromEnde(qsizetype ab) const;
    struct StromEnden {
        std::once_flag einmal;
        std::vector<qsizetype> orte;
    };

    QByteArray _text;
    qint64 _startxref = 0;
    QHash<qint64, Eintrag> _eintraege;
    std::optional<PdfVerweis> _wurzel;
    std::optional<PdfVerweis> _info;
    bool _trailerGelesen = false;
    std::optional<PdfWert> _verschluesselung;
    std::optional<PdfWert> _kennung;
    QSet<qint64> _zweideutig;
    std::vector<Abschnitt> _abschnitte;
    mutable QHash<qint64, std::optional<PdfWert>> _objekte;
    // Pages and annotations read once and not kept (see objekt()).
    mutable QSet<qint64> _nurEinmal;
    mutable QHash<qint64, std::shared_ptr<Strom>> _stroeme;
    // Shared with the branches (zweig()).
    std::shared_ptr<std::atomic<qint64>> _budget = std::make_shared<std::atomic<qint64>>(maxStroemeGesamt);
    // Shared with the branches, which read the same bytes.
    std::shared_ptr<StromEnden> _stromEnden = std::make_shared<StromEnden>();
    mutable bool _fehlerhaft = false;
    std::shared_ptr<GeteilteObjekte> _geteilt;
    // The object text still to be parsed (begrenzen()); none: unbounded.
    std::shared_ptr<std::atomic<qint64>> _arbeit;
};

}  // namespace velmor
