#include "run/report_runs.h"

#include "generation/report_generator.h"
#include "output/report_exporter.h"
#include "run/view_prompt.h"

void run_report(IProfile* profile)
{
    {
        report_generator_t generator;
        generator.run(nullptr, profile);
    }
    {
        report_exporter_t exporter;
        exporter.export_report(nullptr, profile);
    }
    offer_report(profile);
}
