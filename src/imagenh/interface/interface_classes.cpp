// The exported interface classes. They hold no data: construction installs the
// virtual table, copying copies nothing.
#include "imagenh.h"

CSImageEnhance::CSImageEnhance() {}
CSImageEnhance::CSImageEnhance(const CSImageEnhance&) : CImagenhObject() {}
CSImageEnhance::~CSImageEnhance() {}
CSImageEnhance& CSImageEnhance::operator=(const CSImageEnhance&) {
    return *this;
}

CS_ImageEnhance::CS_ImageEnhance() {}
CS_ImageEnhance::CS_ImageEnhance(const CS_ImageEnhance&) : CSImageEnhance() {}
CS_ImageEnhance::~CS_ImageEnhance() {}
CS_ImageEnhance& CS_ImageEnhance::operator=(const CS_ImageEnhance&) {
    return *this;
}

CICMFunction::CICMFunction() {}
CICMFunction::CICMFunction(const CICMFunction&) : CImagenhObject() {}
CICMFunction::~CICMFunction() {}
CICMFunction& CICMFunction::operator=(const CICMFunction&) {
    return *this;
}
