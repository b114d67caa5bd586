// The question after a report was made: whether to open it.
#pragma once

#include "reportcfg/iprofiles.h"

// The view prompt: asks whether to open the finished report, unless the settings say not to
// ask, and opens it when the (given or stored) answer is Yes. Nothing is asked or opened in an
// unattended run. Registry failures raise the Windows error.
void offer_report(IProfile* profile);
