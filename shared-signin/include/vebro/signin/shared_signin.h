#pragma once
// The whole shared sign-in library.
#include "vebro/signin/codes.h"
#include "vebro/signin/context.h"
#include "vebro/signin/device.h"
#include "vebro/signin/net.h"
#include "vebro/signin/record.h"
#include "vebro/signin/signout.h"
#include "vebro/signin/url.h"
