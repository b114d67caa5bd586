// What a run needs to tell who visits, from the registry key HKLM\Software\Brimvale Analyzer\Parser
// and the root directory: the agent database ("AgentDatabase", else uap-core's file where Debian
// installs it), the robot list beside the templates (robot_agents.txt), the country database
// ("CountryDatabase", else GeoLite2-Country where geoipupdate puts it) and the visit gap
// ("VisitGap", minutes, 30 by default). What cannot be read gives a warning and the run goes on.
#pragma once

#include <cstdint>
#include <memory>

#include "agents/shared_classifier.h"
#include "parser/events.h"
#include "report/sections.h"

namespace logparser {

struct audience_setup {
    std::unique_ptr<shared_classifier_t> agents;
    std::int64_t visit_gap_seconds { 30 * 60 };
};

// The agent classifier and the visit gap; warns about a database or robot list that cannot be read.
audience_setup load_audience(events_t& events);

// The country database, or why there is none; warns when one is named but cannot be opened.
country_source load_countries(events_t& events);

} // namespace logparser
