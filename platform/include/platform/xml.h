// The XML service: documents with their elements and parse errors, schema caches, and XSLT
// transformation. Text at this interface is UTF-16, as in every other interface of the system;
// file names may also be given in UTF-8.
#pragma once

#include "platform/xml/document.h"
#include "platform/xml/element.h"
#include "platform/xml/node.h"
#include "platform/xml/parse_error.h"
#include "platform/xml/sax.h"
#include "platform/xml/schema_cache.h"
