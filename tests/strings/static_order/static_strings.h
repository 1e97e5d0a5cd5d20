// static_strings.h - the static strings of static_strings.cpp.
#ifndef KD_TESTS_STRINGS_STATIC_ORDER_STATIC_STRINGS_H
#define KD_TESTS_STRINGS_STATIC_ORDER_STATIC_STRINGS_H

#include "framework/strings/kd_string.h"

const KdOSAL::KdString& StaticShortText();
const KdOSAL::KdString& StaticLongText();
const KdOSAL::KdString& StaticPlainText();
bool PoolsWereAliveAtStart();

// Called from the holder's destructor with whether the pools were alive.
extern void (*staticOrderReport)(bool poolsAlive);

#endif
