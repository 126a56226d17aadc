#include "BenchCommon.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace
{
// Shows the runs as usual and keeps each one's time per pair for the summary.
class SummaryReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        // CPU time per pair; with repetitions, the fastest of them (the least disturbed by the rest
        // of the machine).
        for (const auto& run : runs)
        {
            const auto name = run.run_name.str();
            const bool isMinimum = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            const bool isSingle = run.run_type == Run::RT_Iteration && fastest.count (name) == 0;
            const auto pair = run.counters.find ("pair");

            if (run.error_occurred || pair == run.counters.end() || !(isMinimum || isSingle))
                continue;

            if (isMinimum)
                fastest.insert (name);

            nsPerPair[name] = pair->second.value * 1e9;
        }
    }

    void printSummary() const
    {
        std::printf ("\nPer stereo pair at 48 kHz:\n");
        for (const auto& [name, ns] : nsPerPair)
            std::printf ("  %-34s %8.2f ns\n", name.c_str(), ns);

        std::printf ("\nRatios:\n");

        // Every engine case that has a floor; the static ones have a goal.
        for (const auto& [name, ns] : nsPerPair)
            if (name.rfind ("floor/", 0) == 0)
            {
                const auto engineCase = "engine/" + name.substr (6);
                printRatio (engineCase + " / floor", engineCase, name,
                            engineCase.find ("ramp") == std::string::npos ? 1.2 : 0.0);
            }

        printRatio ("quiet after limiting / fresh", "engine/quiet_after_limiting", "engine/quiet_fresh",
                    1.05);

        for (const char* precision : {"float", "double"})
            for (const char* size : {"32", "512"})
            {
                const auto name = std::string ("processBlock/") + precision + "/" + size;
                printRatio (name + " / engine", name, "engine/music_out1", 1.1);
            }

        printRatio ("literal / engine, music_out1", "literal/music_out1", "engine/music_out1", 0.0);
        printRatio ("literal / engine, changing", "literal/changing", "engine/changing", 0.0);
    }

private:
    void printRatio (const std::string& label, const std::string& numerator, const std::string& denominator,
                     double goal) const
    {
        const auto n = nsPerPair.find (numerator), d = nsPerPair.find (denominator);
        if (n == nsPerPair.end() || d == nsPerPair.end())
            return;

        const double ratio = n->second / d->second;
        if (goal > 0.0)
            std::printf ("  %-44s %6.3f  (goal <= %.2f: %s)\n", label.c_str(), ratio, goal,
                         ratio <= goal ? "met" : "NOT met");
        else
            std::printf ("  %-44s %6.3f\n", label.c_str(), ratio);
    }

    std::map<std::string, double> nsPerPair;
    std::set<std::string> fastest;
};
} // namespace

int main (int argc, char** argv)
{
    // The processors' update checks may only reach the loopback address, never through a proxy.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv (name);
    setenv ("no_proxy", "*", 1);
    // Nor are they about the check: their processors make no request ("off" is the test builds'
    // value for that).
    setenv (SKARVEL_UPDATE_HOST_VARIABLE, "off", 1);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    bench::registerEngineBenchmarks();
    bench::registerProcessorBenchmarks();

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
