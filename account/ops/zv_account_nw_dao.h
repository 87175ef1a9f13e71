#pragma once
// One class: the table rows live in api/dao, the social roads in this folder.
#include "api/dao/zv_account_nwdao.h"
