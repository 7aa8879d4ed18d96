// Colouring a brush script of 2000 lines (the eight samples over and over) in the script editor's
// document: by the one-pass scan the editor uses and by the rule list it stands for. Beside them, the
// cost of matching alone: one expression holding all 175 words and the two patterns as alternatives,
// matched over every line.
#include <benchmark/benchmark.h>

#include <QRegularExpression>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>

#include "app/brush_script/brush_script_samples.h"
#include "app/brush_script/highlighter_bs.h"

namespace {

QString Script2000()
{
    QStringList lines;
    for (int k = 0; lines.size() < 2000; k = (k + 1) % kBrushScriptSampleCount)
        lines << BrushScriptSample(k).split(QLatin1Char('\n'));
    return lines.mid(0, 2000).join(QLatin1Char('\n'));
}

void Highlight(benchmark::State& state, bool scan)
{
    QTextDocument doc;
    doc.setPlainText(Script2000());
    HighlighterBS::SetScanRoad(scan);
    HighlighterBS h(&doc);
    for (auto _ : state)
        h.rehighlight();
    HighlighterBS::SetScanRoad(true);
    state.counters["lines"] = doc.blockCount();
}

void BM_HighlightScript2000(benchmark::State& state)
{
    Highlight(state, true);
}
BENCHMARK(BM_HighlightScript2000)->Unit(benchmark::kMillisecond);

void BM_HighlightScript2000RuleList(benchmark::State& state)
{
    Highlight(state, false);
}
BENCHMARK(BM_HighlightScript2000RuleList)->Unit(benchmark::kMillisecond);

void BM_PeerCombinedExpression2000(benchmark::State& state)
{
    QStringList words;
    for (const auto* list :
         {&HighlighterBS::InterfaceWords(), &HighlighterBS::KeywordWords(), &HighlighterBS::LibraryWords()})
        for (const char* w : *list)
            words << QString::fromLatin1(w);
    QRegularExpression all(QStringLiteral("\\b(?:") + words.join(QLatin1Char('|')) +
                           QStringLiteral(")\\b|\".*\"|--[^\\n]*"));
    all.optimize();
    const QStringList lines = Script2000().split(QLatin1Char('\n'));
    int64_t matches = 0;
    for (auto _ : state) {
        for (const QString& line : lines) {
            QRegularExpressionMatchIterator it = all.globalMatch(line);
            while (it.hasNext()) {
                benchmark::DoNotOptimize(it.next().capturedStart());
                ++matches;
            }
        }
    }
    state.counters["matches"] = benchmark::Counter(double(matches), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PeerCombinedExpression2000)->Unit(benchmark::kMillisecond);

} // namespace
