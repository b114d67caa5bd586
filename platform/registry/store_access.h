// Whether a store is opened to be read or to be changed; failures are reported differently
// (a busy or failing file is "could not be read" or "could not be written").
#pragma once

enum class store_access { read, write };
