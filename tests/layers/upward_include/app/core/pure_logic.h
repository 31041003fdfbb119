#pragma once
// A pure-logic header that reaches up into the services: the layer check must refuse it.

#include "services/store/storage.h"
