/* The error record: a code, a place and one line of text. */
#define _POSIX_C_SOURCE 200809L
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "func.h"

int heseterr(struct heerror *err, int code, long long byte, const char *fmt, ...)
{
	va_list ap;

	if (!err)
		return code;
	err->code = code;
	err->byte = byte;
	va_start(ap, fmt);
	vsnprintf(err->msg, sizeof err->msg, fmt, ap);
	va_end(ap);
	return code;
}

int hesyserr(struct heerror *err, int errnum, const char *what)
{
	char text[128];

	/* The XSI strerror_r, which is thread-safe. */
	if (strerror_r(errnum, text, sizeof text) != 0)
		snprintf(text, sizeof text, "error %d", errnum);
	return heseterr(err, HE_ESYS, -1, "%s (%s)", what, text);
}
