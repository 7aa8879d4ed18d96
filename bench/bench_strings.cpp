// String-table lookups as the menus, panels and cursor captions make them, beside glibc's message catalogue
// lookup over the same texts (a .mo written from our own tables with msgfmt).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>

#include <clocale>
#include <cstdlib>
#include <libintl.h>
#include <string>
#include <vector>

#include "app/strings/engine_texts.h"
#include "app/strings/layer_texts.h"
#include "app/strings/menu_texts.h"
#include "app/strings/translation.h"

namespace {

using TTable = QString (*)(int);

// One lookup to time. The table and id drive the Qt side, while the key is built ahead so that
// string building stays out of the timed dgettext loop.
struct TKey
{
    TTable table;
    int id;
    std::string key; // the catalogue's message id: "<table>:<id>"
};

// Builds the list on the first call and hands out the same one afterwards, so both sides walk
// identical entries in identical order. Emptiness is judged in the language set at that first
// call; the callers hold language 1 by then.
const std::vector<TKey>& Keys()
{
    static const std::vector<TKey> keys = [] {
        const std::pair<const char*, TTable> tables[] = {
            {"layer", Trans_StrLayer},         {"file", Trans_StrMenuFile},
            {"edit", Trans_StrMenuEdit},       {"mlayer", Trans_StrMenuLayer},
            {"select", Trans_StrMenuSelect},   {"snap", Trans_StrMenuSnap},
            {"tool", Trans_StrMenuTool},       {"view", Trans_StrMenuView},
            {"window", Trans_StrMenuWindow},   {"help", Trans_StrMenuHelp},
            {"project", Trans_StrMenuProject}, {"anime", Trans_StrMenuAnime},
            {"color", Trans_StrMenuColor},
        };
        std::vector<TKey> out;
        // Probes ids 0 to 433 inclusive in every table and drops the gaps. A text with a higher id
        // would silently go unmeasured.
        for (const auto& [name, table] : tables)
            for (int id = 0; id <= 433; ++id)
                if (!table(id).isEmpty())
                    out.push_back({table, id, std::string(name) + ":" + std::to_string(id)});
        return out;
    }();
    return keys;
}

// Sets the language for a block. The destructor goes back to language 0 rather than to the
// previous one, so scopes must not be nested.
struct LanguageScope
{
    explicit LanguageScope(int l) { Trans()->SetLanguage(vesk::NLanguage(l)); }
    ~LanguageScope() { Trans()->SetLanguage(vesk::NLanguage(0)); }
};

void Lookups(benchmark::State& state)
{
    LanguageScope ja(1);
    const auto& keys = Keys();
    for (auto _ : state)
        for (const TKey& k : keys)
            benchmark::DoNotOptimize(k.table(k.id));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

// A translator that knows nothing: every text still asks it first.
class CEmptyTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    // A null string is Qt's "not found", so the search goes on past this translator; an empty but
    // non-null one would count as the translation.
    QString translate(const char*, const char*, const char*, int) const override { return QString(); }
};

void BM_TableLookup(benchmark::State& state)
{
    Lookups(state);
}
BENCHMARK(BM_TableLookup);

void BM_TableLookupWithTranslator(benchmark::State& state)
{
    CEmptyTranslator translator;
    QCoreApplication::installTranslator(&translator);
    Lookups(state);
    // Removed so that benchmarks run later do not pay for it.
    QCoreApplication::removeTranslator(&translator);
}
BENCHMARK(BM_TableLookupWithTranslator);

void BM_EngineCaption(benchmark::State& state)
{
    LanguageScope ja(1);
    for (auto _ : state)
        for (int id = 13; id <= 37; ++id)
            benchmark::DoNotOptimize(Trans_Str(vesk::TDovidString(id)));
    // Ids 13 to 37 inclusive make 25 lookups per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * 25);
}
BENCHMARK(BM_EngineCaption);

// The peer: one catalogue of every Japanese text, looked up by dgettext.
void BM_Dgettext(benchmark::State& state)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/ja/LC_MESSAGES");
    {
        // The block restores the language and closes the .po, flushing it to disk before msgfmt
        // reads it.
        LanguageScope ja(1);
        QFile po(dir.path() + "/kvbench.po");
        if (!po.open(QIODevice::WriteOnly)) return state.SkipWithError("cannot write the catalogue");
        // The entry with the empty msgid is the catalogue's header; gettext takes the charset from
        // it.
        po.write("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n");
        for (const TKey& k : Keys()) {
            QString text = k.table(k.id);
            // Backslashes go first: a"b becomes a\"b, whereas escaping them last would double the
            // new backslash and end the string early.
            text.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n").replace("\t", "\\t");
            po.write(("msgid \"" + k.key + "\"\nmsgstr \"").c_str());
            po.write(text.toUtf8());
            po.write("\"\n\n");
        }
    }
    const std::string mo = (dir.path() + "/ja/LC_MESSAGES/kvbench.mo").toStdString();
    const std::string cmd = "msgfmt -o '" + mo + "' '" + (dir.path() + "/kvbench.po").toStdString() + "'";
    if (std::system(cmd.c_str()) != 0) return state.SkipWithError("msgfmt failed (package gettext)");
    setenv("LANGUAGE", "ja", 1);
    // glibc ignores LANGUAGE under the plain C locale, so another one has to be set.
    std::setlocale(LC_ALL, "C.UTF-8");
    bindtextdomain("kvbench", dir.path().toUtf8().constData());
    bind_textdomain_codeset("kvbench", "UTF-8");
    const auto& keys = Keys();
    // dgettext returns the message id itself on a miss; without this check the loop could time
    // failed lookups.
    if (std::string(dgettext("kvbench", keys[0].key.c_str())) == keys[0].key)
        return state.SkipWithError("the catalogue is not used under this locale");
    // The conversion to QString is timed too, since the table functions also deliver a QString.
    for (auto _ : state)
        for (const TKey& k : keys)
            benchmark::DoNotOptimize(QString::fromUtf8(dgettext("kvbench", k.key.c_str())));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}
BENCHMARK(BM_Dgettext);

} // namespace

int main(int argc, char** argv)
{
    // Created before the benchmarks run, as installTranslator needs an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
