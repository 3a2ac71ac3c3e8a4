/* The error record: a code, a place and one line of text; the codes'
 * names and the interface's version. */
#define _POSIX_C_SOURCE 200809L
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "func.h"

/* Fills the caller's error record and returns code unchanged, so that a failing function can
   report and return in one statement; the system-error and flag helpers both end here. A null err
   skips the record, and the code still comes back. */
int hasheval_seterr(struct heerror *err, int code, long long byte, const char *fmt, ...)
{
	va_list ap;

	if (!err)
		return code;
	memset(err->reserved, 0, sizeof err->reserved);
	err->code = code;
	err->byte = byte;
	va_start(ap, fmt);
	/* Text too long for msg is cut short and still ends in a NUL. */
	vsnprintf(err->msg, sizeof err->msg, fmt, ap);
	va_end(ap);
	return code;
}

/* The error number comes as an argument, so a caller that must free memory first saves errno
   before doing so. */
int hasheval_syserr(struct heerror *err, int errnum, const char *what)
{
	char text[128];

	/* The XSI strerror_r, which is thread-safe. */
	if (strerror_r(errnum, text, sizeof text) != 0)
		snprintf(text, sizeof text, "error %d", errnum);
	return hasheval_seterr(err, HE_ESYS, -1, "%s (%s)", what, text);
}

int hasheval_badflags(int flags, int allowed, struct heerror *err)
{
	static const struct {
		int flag;
		const char *msg;
	} only[] = {
		{ HE_INPLACE, "HE_INPLACE applies to memory alone" },
		{ HE_COPY, "HE_COPY applies to files alone" },
		{ HE_PACK, "HE_PACK applies to functions alone" },
	};
	/* The bits outside allowed: HE_COPY | HE_INPLACE where only HE_COPY is allowed leaves
	   HE_INPLACE. */
	int bad = flags & ~allowed;
	/* Stands whenever bad holds a bit outside the four known flags, even beside a known one, since
	   the loop then never starts. */
	const char *msg = "an unknown flag";
	size_t i;

	if (bad == 0)
		return HE_OK;
	/* A known flag that the call does not take: the first of them. */
	for (i = 0; !(bad & ~(HE_CHECK | HE_COPY | HE_INPLACE | HE_PACK)) && i < sizeof only / sizeof only[0]; i++)
		if (bad & only[i].flag) {
			msg = only[i].msg;
			break;
		}
	return hasheval_seterr(err, HE_EINVAL, -1, "flags %#x: %s", (unsigned)flags, msg);
}

const char *hestrerror(int code)
{
	/* Indexed by code, so a new code needs its own entry: a gap would return a null pointer. */
	static const char *const text[] = {
		[HE_OK] = "no error",
		[HE_ESYS] = "a system call failed",
		[HE_ENOMEM] = "no memory",
		[HE_ESYNTAX] = "a text value is not a number",
		[HE_ESHORT] = "the input ends inside the description",
		[HE_ELONG] = "the input goes on past the description",
		[HE_ERANGE] = "a value that the evaluation cannot take",
		[HE_EVALUE] = "a value that hashgen does not write",
		[HE_EKEYS] = "a key list that is malformed or not the function's",
		[HE_EINVAL] = "a null pointer or a flag that the call does not take",
		[HE_EREFUSED] = "keys that no function of the options can tell apart",
	};

	if (code < 0 || (size_t)code >= sizeof text / sizeof text[0])
		return "an unknown result code";
	return text[code];
}

int heversion(void)
{
	return HE_VERSION;
}
